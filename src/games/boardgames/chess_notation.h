// Chess moves as text: writing a legal move in standard algebraic notation (SAN) and reading a
// move a caller typed, in SAN ("Nf3", "exd5", "e8=Q", "O-O", "0-0", "nf3") or as two squares
// ("e2e4", "e7-e8n"). Pure functions over position texts (chess_rules.h).
#pragma once
#include <string>
#include <string_view>

#include "games/boardgames/chess_rules.h"

// The move's SAN, given the mover's legal list (for disambiguation).
std::string ChessMoveSan(std::string_view position, const BoardMove& move,
                         const BoardMoveList& legal);
// Trimmed, "0" read as "O", and x + # = ! ? - dropped: the form typed and written SAN are
// compared in.
std::string NormaliseChessNotation(std::string_view text);
// True, with the move and its SAN, when the typed text names a legal move of the side.
bool ParseChessMove(std::string_view position, bool white, std::string_view typed, BoardMove& move,
                    std::string& san);

// The rules of draughts (8x8, twelve men a side, kings one square at a time) over board texts:
// 64 characters a1 first, "w"/"b" men, "W"/"B" kings, "." empty; Black moves first. Captures
// are compulsory and a capture is always a whole sequence. Moves are BoardMove records with
// path and jumped filled (board_squares.h). Pure functions; a malformed board has no moves.
#pragma once
#include <string>
#include <string_view>

#include "games/boardgames/board_squares.h"

inline constexpr std::string_view kDraughtsStartBoard =
    "w.w.w.w..w.w.w.ww.w.w.w..................b.b.b.bb.b.b.b..b.b.b.b";

// True for "w" and "W".
bool IsWhiteDraughtsPiece(std::string_view piece);
// The legal moves (the list emptied first): every capture sequence, or the simple moves only
// when there is none. Their number.
int DraughtsLegalMoves(std::string_view board, bool white, BoardMoveList& moves);
// Appends every finished capture sequence from the square; the number of single jumps from it.
int FindDraughtsJumps(std::string_view board, int square, char piece, const std::string& path,
                      const std::string& jumped, int start, BoardMoveList& moves);
// The board after the move; unchanged when the board or the move is malformed.
std::string ApplyDraughtsMove(std::string_view board, const BoardMove& move);
// "c3-d4", or "c3xe5xg7" for a capture.
std::string DraughtsMoveNotation(const BoardMove& move);
// True, with the move and its notation, when the typed squares name a legal move: the whole
// path, or just the start and end squares.
bool ParseDraughtsMove(std::string_view board, bool white, std::string_view typed, BoardMove& move,
                       std::string& notation);

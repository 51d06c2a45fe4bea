// The rules of chess over position texts: board (64 characters, a1 first, "KQRBNP" White,
// lower case Black, "." empty), castling rights ("KQkq" subset or "-") and the en-passant
// square ("e3" or "-"), separated by single spaces. The side to move is kept by the caller
// (true = White). Pure functions; a malformed position has no legal moves and is never read
// out of range. Any thread may call them.
#pragma once
#include <string>
#include <string_view>

#include "games/boardgames/board_squares.h"

// The 71-character starting position.
inline constexpr std::string_view kChessStartPosition =
    "RNBQKBNRPPPPPPPP................................pppppppprnbqkbnr KQkq -";

// True for an upper-case piece letter; false for "." and lower case.
bool IsWhiteChessPiece(std::string_view piece);
// The square of that side's king, -1 when it has none.
int ChessKingSquare(std::string_view board, bool white);
// True when a piece of the attacking side attacks the square.
bool ChessSquareAttacked(std::string_view board, int square, bool attackerWhite);
// True when the side's king stands attacked; a side without a king is never in check.
bool ChessInCheck(std::string_view board, bool white);
// The legal moves in generation order (the list is emptied first); their number.
int ChessLegalMoves(std::string_view position, bool white, BoardMoveList& moves);
// The position after the move; unchanged when the position or the move is malformed.
std::string ApplyChessMove(std::string_view position, const BoardMove& move);
// The board field of a position (empty when it isn't 64 valid characters).
std::string ChessBoardOf(std::string_view position);

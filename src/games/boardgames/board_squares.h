// The 8x8 board both games share: square index = rank x 8 + file (0 = a1, 63 = h8), square
// names, and BoardMove, one move of either game. Pure functions; any thread may call them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct BoardMove {
    int from = 0;
    int to = 0;
    std::string promotion;  // chess: "Q", "R", "B" or "N"; else empty
    std::string path;       // draughts: the squares visited, "12,21,30"
    std::string jumped;     // draughts: the captured squares, in the order jumped
};
using BoardMoveList = std::vector<BoardMove>;

// The one-character text at that index; empty when out of range.
std::string SquareChar(std::string_view board, int square);
// "a1" for 0; empty when out of range.
std::string SquareName(int square);
// The square named by the first two characters ("E4" too), or -1.
int ParseSquareName(std::string_view text);
// Appends a move with empty path and jumped.
void AddBoardMove(BoardMoveList& moves, int from, int to, const std::string& promotion);
// True when the board is 64 characters, each "." or one of the pieces.
bool IsBoardOf(std::string_view board, std::string_view pieces);
// One (file, rank) step, the unit of the games' direction tables.
struct BoardStep {
    int df, dr;
};
// The square one (file, rank) step away, or -1 off the board: steps never wrap round an edge.
int SquareStep(int square, int fileStep, int rankStep);

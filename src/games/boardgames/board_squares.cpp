// The square numbering of board_squares.h.
#include "games/boardgames/board_squares.h"

std::string SquareChar(std::string_view board, int square) {
    if (square < 0 || static_cast<size_t>(square) >= board.size()) return "";
    return std::string(1, board[static_cast<size_t>(square)]);
}

// Files run fastest: 28 is 28 % 8 = 4, 'e', and 28 / 8 = 3, '4', so "e4".
std::string SquareName(int square) {
    if (square < 0 || square > 63) return "";
    return {static_cast<char>('a' + square % 8), static_cast<char>('1' + square / 8)};
}

// Text after the second character is ignored. A lone "-" is too short and gives -1, which is how a
// position without an en-passant square is read.
int ParseSquareName(std::string_view text) {
    if (text.size() < 2) return -1;
    char file = text[0];
    if (file >= 'A' && file <= 'Z') file = static_cast<char>(file - 'A' + 'a');
    if (file < 'a' || file > 'h' || text[1] < '1' || text[1] > '8') return -1;
    return (text[1] - '1') * 8 + (file - 'a');
}

void AddBoardMove(BoardMoveList& moves, int from, int to, const std::string& promotion) {
    moves.push_back(BoardMove{from, to, promotion, "", ""});
}

bool IsBoardOf(std::string_view board, std::string_view pieces) {
    if (board.size() != 64) return false;
    for (char c : board)
        if (c != '.' && pieces.find(c) == std::string_view::npos) return false;
    return true;
}

// File and rank are tested apart because the sum alone would wrap: from h1 (7) one file right
// would be 8, which is a2. The steps may be longer than one, as for knights and a pawn's double
// step, but the starting square must be on the board.
int SquareStep(int square, int fileStep, int rankStep) {
    const int file = square % 8 + fileStep;
    const int rank = square / 8 + rankStep;
    if (file < 0 || file > 7 || rank < 0 || rank > 7) return -1;
    return rank * 8 + file;
}

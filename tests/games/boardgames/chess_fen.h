// Helpers of the chess tests and the benchmark: a FEN read as a position text (and the side to
// move), and perft, the number of move paths of a depth, through the rules alone.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>

#include "games/boardgames/chess_rules.h"

// The FEN's placement, castling and en-passant fields as a position text.
inline std::string PositionOfFen(const std::string& fen) {
    std::string board(64, '.');
    int rank = 7, file = 0;
    std::istringstream in(fen);
    std::string placement, side, castling, ep;
    in >> placement >> side >> castling >> ep;
    for (char c : placement) {
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else if (rank >= 0 && file < 8) {
            board[static_cast<size_t>(rank * 8 + file++)] = c;
        }
    }
    return board + " " + castling + " " + ep;
}

inline bool WhiteToMoveInFen(const std::string& fen) {
    return fen.find(" w ") != std::string::npos;
}

inline int64_t Perft(const std::string& position, bool white, int depth) {
    BoardMoveList moves;
    const int n = ChessLegalMoves(position, white, moves);
    if (depth <= 1) return n;
    int64_t total = 0;
    for (const BoardMove& m : moves) total += Perft(ApplyChessMove(position, m), !white, depth - 1);
    return total;
}

// Moves, jumps and notation for draughts_rules.h. Neighbours are found by file and rank step
// (SquareStep), so a man on the a or h file never jumps round the edge. During a capture search
// the captured men stay on the board: they can't be jumped twice and they block landings.
#include "games/boardgames/draughts_rules.h"

#include <vector>

namespace {
// White men use the first two, Black men the last two, kings all four.
constexpr BoardStep kDirs[] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

bool IsWhite(char c) {
    return c == 'w' || c == 'W';
}
bool IsBlack(char c) {
    return c == 'b' || c == 'B';
}
bool IsKing(char c) {
    return c == 'W' || c == 'B';
}
bool OfSide(char c, bool white) {
    return white ? IsWhite(c) : IsBlack(c);
}

void Directions(char piece, int& first, int& last) {
    first = (IsKing(piece) || IsWhite(piece)) ? 0 : 2;
    last = (IsKing(piece) || IsBlack(piece)) ? 4 : 2;
}

bool ValidBoard(std::string_view board) {
    return IsBoardOf(board, "wbWB");
}

// The squares of a comma list; false when an item is not a square index.
bool SquareList(const std::string& text, std::vector<int>& out) {
    out.clear();
    if (text.empty()) return true;
    size_t i = 0;
    while (i <= text.size()) {
        const size_t comma = text.find(',', i);
        const std::string item =
            text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        if (item.empty() || item.size() > 2 ||
            item.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int sq = std::stoi(item);
        if (sq > 63) return false;
        out.push_back(sq);
        if (comma == std::string::npos) break;
        i = comma + 1;
    }
    return true;
}

bool InList(const std::string& list, int sq) {
    std::vector<int> squares;
    SquareList(list, squares);
    for (int s : squares)
        if (s == sq) return true;
    return false;
}
}  // namespace

bool IsWhiteDraughtsPiece(std::string_view piece) {
    return piece == "w" || piece == "W";
}

namespace {
// A board from another board may be crowded with men in a lattice no real game reaches, where
// the sequences of one king number in the millions: the search visits at most this many
// squares a call (the whole legal list shares it), enough for any board twelve men a side can make.
constexpr int kJumpSearchBudget = 20000;

int Jumps(std::string_view board, int square, char piece, const std::string& path,
          const std::string& jumped, int start, BoardMoveList& moves, int& budget) {
    if (board.size() != 64 || square < 0 || square > 63 || --budget < 0) return 0;
    int first = 0, last = 0;
    Directions(piece, first, last);
    int jumps = 0;
    for (int d = first; d < last; ++d) {
        const int over = SquareStep(square, kDirs[d].df, kDirs[d].dr);
        const int land = SquareStep(square, 2 * kDirs[d].df, 2 * kDirs[d].dr);
        if (over < 0 || land < 0) continue;
        if (!OfSide(board[static_cast<size_t>(over)], !IsWhite(piece)) || InList(jumped, over))
            continue;
        if (board[static_cast<size_t>(land)] != '.' && land != start) continue;
        ++jumps;
        const std::string nextPath = path + "," + std::to_string(land);
        const std::string nextJumped =
            jumped.empty() ? std::to_string(over) : jumped + "," + std::to_string(over);
        const bool crowned = !IsKing(piece) && land / 8 == (IsWhite(piece) ? 7 : 0);
        if (!crowned && Jumps(board, land, piece, nextPath, nextJumped, start, moves, budget) > 0)
            continue;
        moves.push_back(BoardMove{start, land, "", nextPath, nextJumped});
    }
    return jumps;
}
}  // namespace

int FindDraughtsJumps(std::string_view board, int square, char piece, const std::string& path,
                      const std::string& jumped, int start, BoardMoveList& moves) {
    int budget = kJumpSearchBudget;
    return Jumps(board, square, piece, path, jumped, start, moves, budget);
}

int DraughtsLegalMoves(std::string_view board, bool white, BoardMoveList& moves) {
    moves.clear();
    if (!ValidBoard(board)) return 0;
    int budget = kJumpSearchBudget;
    for (int sq = 0; sq < 64; ++sq) {
        const char piece = board[static_cast<size_t>(sq)];
        if (!OfSide(piece, white)) continue;
        std::string lifted(board);
        lifted[static_cast<size_t>(sq)] = '.';
        Jumps(lifted, sq, piece, std::to_string(sq), "", sq, moves, budget);
    }
    if (!moves.empty()) return static_cast<int>(moves.size());
    for (int sq = 0; sq < 64; ++sq) {
        const char piece = board[static_cast<size_t>(sq)];
        if (!OfSide(piece, white)) continue;
        int first = 0, last = 0;
        Directions(piece, first, last);
        for (int d = first; d < last; ++d) {
            const int t = SquareStep(sq, kDirs[d].df, kDirs[d].dr);
            if (t >= 0 && board[static_cast<size_t>(t)] == '.')
                moves.push_back(
                    BoardMove{sq, t, "", std::to_string(sq) + "," + std::to_string(t), ""});
        }
    }
    return static_cast<int>(moves.size());
}

std::string ApplyDraughtsMove(std::string_view board, const BoardMove& move) {
    std::vector<int> jumped;
    if (!ValidBoard(board) || move.from < 0 || move.from > 63 || move.to < 0 || move.to > 63 ||
        !SquareList(move.jumped, jumped))
        return std::string(board);
    std::string b(board);
    char piece = b[static_cast<size_t>(move.from)];
    b[static_cast<size_t>(move.from)] = '.';
    for (int sq : jumped) b[static_cast<size_t>(sq)] = '.';
    if (piece == 'w' && move.to / 8 == 7) piece = 'W';
    if (piece == 'b' && move.to / 8 == 0) piece = 'B';
    b[static_cast<size_t>(move.to)] = piece;
    return b;
}

std::string DraughtsMoveNotation(const BoardMove& move) {
    std::vector<int> path;
    SquareList(move.path, path);
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0) out += move.jumped.empty() ? "-" : "x";
        out += SquareName(path[i]);
    }
    return out;
}

bool ParseDraughtsMove(std::string_view board, bool white, std::string_view typed, BoardMove& move,
                       std::string& notation) {
    std::vector<int> squares;
    std::string joined;
    for (size_t i = 0; i + 1 < typed.size(); ++i) {
        const int sq = ParseSquareName(typed.substr(i, 2));
        if (sq < 0) continue;
        squares.push_back(sq);
        joined += (joined.empty() ? "" : ",") + std::to_string(sq);
    }
    if (squares.size() < 2) return false;
    BoardMoveList legal;
    DraughtsLegalMoves(board, white, legal);
    for (const BoardMove& m : legal) {
        if (m.path == joined ||
            (squares.size() == 2 && m.from == squares[0] && m.to == squares[1])) {
            move = m;
            notation = DraughtsMoveNotation(m);
            return true;
        }
    }
    return false;
}

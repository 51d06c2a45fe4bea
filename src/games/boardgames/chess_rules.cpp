// Move generation, attack tests and applying moves for chess_rules.h. The orders here (knight
// and king offsets, ray directions, promotion letters) fix the order of the legal list, which
// the typed-move reader relies on: the first match wins.
#include "games/boardgames/chess_rules.h"

#include <cstdlib>

namespace {
// Steps are (file, rank) pairs. Move generation and the attack test share these tables, which
// works because a knight or king move is the same forwards and backwards.
constexpr BoardStep kKnightSteps[] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                      {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr BoardStep kKingSteps[] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                    {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// The first four are the rook's, the last four the bishop's.
constexpr BoardStep kRays[] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                               {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr char kPromotions[] = {'Q', 'R', 'B', 'N'};

// "." is neither white nor black, so a square that isn't the other side's may still be empty and
// needs its own test.
bool IsWhite(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsBlack(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsSide(char c, bool white) {
    return white ? IsWhite(c) : IsBlack(c);
}
char Upper(char c) {
    return IsBlack(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
// Expects an upper-case letter: 'N' stays 'N' for White and becomes 'n' for Black.
char OfSide(char upper, bool white) {
    return white ? upper : static_cast<char>(upper - 'A' + 'a');
}

// Checks length and letters only. A board without kings or with several still passes.
bool ValidBoard(std::string_view board) {
    return IsBoardOf(board, "KQRBNPkqrbnp");
}

// A position text split into its fields. The defaults stand for missing fields, so a bare
// 64-character board reads as no castling rights and no en-passant square.
struct Position {
    std::string board, castling = "-";
    int enPassant = -1;
    bool valid = false;
};

Position SplitPosition(std::string_view text) {
    Position p;
    const size_t a = text.find(' ');
    p.board = std::string(text.substr(0, a));
    if (a != std::string_view::npos) {
        const std::string_view rest = text.substr(a + 1);
        const size_t b = rest.find(' ');
        p.castling = std::string(rest.substr(0, b));
        if (b != std::string_view::npos) p.enPassant = ParseSquareName(rest.substr(b + 1));
    }
    // Callers must test this before indexing the board, because the split itself accepts text of
    // other lengths.
    p.valid = ValidBoard(p.board);
    return p;
}

bool Has(const std::string& rights, char c) {
    return rights.find(c) != std::string::npos;
}

// A pawn reaching the last rank gives four moves with the same squares, one per promotion letter,
// so a pair of squares alone doesn't identify a move.
void AddPawnMoves(BoardMoveList& out, int from, int to, bool promotes) {
    if (!promotes) {
        AddBoardMove(out, from, to, "");
        return;
    }
    for (char p : kPromotions) AddBoardMove(out, from, to, std::string(1, p));
}

// Lists moves by how the pieces travel, without asking whether the mover's own king is left
// attacked; ChessLegalMoves filters that out. The board is indexed directly, so the position must
// be valid.
void PseudoMoves(const Position& p, bool white, BoardMoveList& out) {
    const std::string& b = p.board;
    for (int sq = 0; sq < 64; ++sq) {
        const char c = b[static_cast<size_t>(sq)];
        if (!IsSide(c, white)) continue;
        const char kind = Upper(c);
        if (kind == 'P') {
            const int dir = white ? 1 : -1;
            const int ahead = SquareStep(sq, 0, dir);
            // A pawn already standing on its last rank has no square ahead and gives no moves.
            if (ahead < 0) continue;
            const bool promotes = ahead / 8 == (white ? 7 : 0);
            if (b[static_cast<size_t>(ahead)] == '.') {
                AddPawnMoves(out, sq, ahead, promotes);
                const int two = SquareStep(sq, 0, 2 * dir);
                // Nested under the free square ahead, so a pawn can't jump over a piece. The rank
                // test must come before the board lookup: away from the starting rank the double
                // step may be off the board and give -1.
                if (!promotes && sq / 8 == (white ? 1 : 6) && b[static_cast<size_t>(two)] == '.')
                    AddBoardMove(out, sq, two, "");
            }
            // The passed-over square only counts on the rank a capturing pawn can reach it.
            const bool epUsable = p.enPassant >= 0 && p.enPassant / 8 == (white ? 5 : 2);
            // A diagonal needs an enemy piece, or an empty square that is the usable en-passant
            // square. A capture onto the last rank promotes too.
            for (int df : {-1, 1}) {
                const int t = SquareStep(sq, df, dir);
                if (t < 0) continue;
                const char target = b[static_cast<size_t>(t)];
                if (IsSide(target, !white) || (target == '.' && epUsable && t == p.enPassant))
                    AddPawnMoves(out, sq, t, promotes);
            }
        } else if (kind == 'N' || kind == 'K') {
            // Choosing between the tables like this works because both have eight entries and so
            // the same array type.
            for (const BoardStep& s : (kind == 'N' ? kKnightSteps : kKingSteps)) {
                const int t = SquareStep(sq, s.df, s.dr);
                if (t >= 0 && !IsSide(b[static_cast<size_t>(t)], white))
                    AddBoardMove(out, sq, t, "");
            }
            // Castling starts from e1 (4) or e8 (60) and never out of check. The fixed square also
            // keeps the offsets up to +3 and down to -4 on the king's own rank.
            if (kind == 'K' && sq == (white ? 4 : 60) && !ChessSquareAttacked(b, sq, !white)) {
                const auto empty = [&](int i) { return b[static_cast<size_t>(sq + i)] == '.'; };
                // The right alone isn't enough: the rook must stand in its corner and the king may
                // not cross an attacked square. The landing square isn't tested here, because the
                // legality filter rejects a king that ends in check.
                if (Has(p.castling, white ? 'K' : 'k') && empty(1) && empty(2) &&
                    b[static_cast<size_t>(sq + 3)] == OfSide('R', white) &&
                    !ChessSquareAttacked(b, sq + 1, !white))
                    AddBoardMove(out, sq, sq + 2, "");
                // Three squares must be empty for the rook's path, but only the one the king
                // crosses is tested for attack. An attacked b1 or b8 doesn't prevent castling.
                if (Has(p.castling, white ? 'Q' : 'q') && empty(-1) && empty(-2) && empty(-3) &&
                    b[static_cast<size_t>(sq - 4)] == OfSide('R', white) &&
                    !ChessSquareAttacked(b, sq - 1, !white))
                    AddBoardMove(out, sq, sq - 2, "");
            }
        } else {
            // Picks a slice of kRays: 0 to 3 for a rook, 4 to 7 for a bishop and all eight for a
            // queen.
            const int first = kind == 'B' ? 4 : 0;
            const int last = kind == 'R' ? 4 : 8;
            for (int d = first; d < last; ++d) {
                for (int t = SquareStep(sq, kRays[d].df, kRays[d].dr); t >= 0;
                     t = SquareStep(t, kRays[d].df, kRays[d].dr)) {
                    const char target = b[static_cast<size_t>(t)];
                    // An own piece stops the ray before its square is added. An enemy piece is
                    // added as a capture first and stops it afterwards.
                    if (IsSide(target, white)) break;
                    AddBoardMove(out, sq, t, "");
                    if (target != '.') break;
                }
            }
        }
    }
}

void RemoveRight(std::string& rights, char c) {
    std::erase(rights, c);
}

// The board part of a move (pieces, the pawn taken in passing, the castling rook, the
// promotion); the new en-passant square, or -1. Squares are checked by the caller.
int MoveOnBoard(std::string& b, int enPassantBefore, const BoardMove& move) {
    const auto at = [&](int sq) -> char& { return b[static_cast<size_t>(sq)]; };
    // Copied before the squares are overwritten; the rest of the function depends on this letter.
    const char piece = at(move.from);
    const bool white = IsWhite(piece);
    at(move.to) = piece;
    at(move.from) = '.';
    int enPassant = -1;
    if (Upper(piece) == 'P') {
        // Only a pawn changing file can take in passing.
        if (move.to == enPassantBefore && move.from % 8 != move.to % 8) {
            // The captured pawn stands behind the target. A white pawn going from e5 (36) to d6
            // (43) clears 43 - 8 = 35, which is d5.
            const int passed = move.to + (white ? -8 : 8);
            if (passed >= 0 && passed < 64) at(passed) = '.';
        }
        // A double step is 16 apart and the square passed over is the mean: e2 (12) to e4 (28)
        // gives 20, e3. It is recorded even when no enemy pawn could use it.
        if (std::abs(move.to - move.from) == 16) enPassant = (move.from + move.to) / 2;
        // The letter is given in upper case and takes the pawn's colour. Other letters are ignored
        // and leave a pawn.
        if (!move.promotion.empty() &&
            std::string_view("QRBN").find(move.promotion[0]) != std::string_view::npos)
            at(move.to) = OfSide(move.promotion[0], white);
    }
    if (Upper(piece) == 'K') {
        // The rook moves to the other side of the king. From e1 to g1 it goes from 7 to 5; from e1
        // to c1, in the branch below, from 0 to 3. The rank comparisons keep the corner lookup
        // from wrapping to another row.
        if (move.to - move.from == 2 && move.to + 1 < 64 && move.to / 8 == (move.to + 1) / 8) {
            at(move.to - 1) = at(move.to + 1);
            at(move.to + 1) = '.';
        } else if (move.from - move.to == 2 && move.to - 2 >= 0 &&
                   move.to / 8 == (move.to - 2) / 8) {
            at(move.to + 1) = at(move.to - 2);
            at(move.to - 2) = '.';
        }
    }
    return enPassant;
}
}  // namespace

bool IsWhiteChessPiece(std::string_view piece) {
    return piece.size() == 1 && std::string_view("KQRBNP").find(piece[0]) != std::string_view::npos;
}

int ChessKingSquare(std::string_view board, bool white) {
    // Cut to the board so that, when a whole position is passed in, the 'K' or 'k' of the castling
    // rights isn't taken for a king.
    const size_t at = board.substr(0, 64).find(white ? 'K' : 'k');
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Searches outward from the square for attackers instead of generating the other side's moves. The
// square itself may be empty or hold either colour, which castling needs.
bool ChessSquareAttacked(std::string_view board, int square, bool attackerWhite) {
    if (board.size() < 64 || square < 0 || square > 63) return false;
    const auto holds = [&](int sq, char upper) {
        return sq >= 0 && board[static_cast<size_t>(sq)] == OfSide(upper, attackerWhite);
    };
    // Pawns attack forwards, so the search goes backwards: d5 (35) is attacked by white pawns on
    // c4 (26) and e4 (28), one rank lower.
    for (int df : {-1, 1})
        if (holds(SquareStep(square, df, attackerWhite ? -1 : 1), 'P')) return true;
    for (const BoardStep& s : kKnightSteps)
        if (holds(SquareStep(square, s.df, s.dr), 'N')) return true;
    for (const BoardStep& s : kKingSteps)
        if (holds(SquareStep(square, s.df, s.dr), 'K')) return true;
    for (int d = 0; d < 8; ++d) {
        int t = SquareStep(square, kRays[d].df, kRays[d].dr);
        // Runs to the first piece on the ray, because only that one can attack along it; whatever
        // stands behind is shielded.
        while (t >= 0 && board[static_cast<size_t>(t)] == '.')
            t = SquareStep(t, kRays[d].df, kRays[d].dr);
        if (t < 0) continue;
        // A queen counts on each ray, a rook on the first four and a bishop on the last four, as
        // kRays is ordered.
        if (holds(t, 'Q') || holds(t, d < 4 ? 'R' : 'B')) return true;
    }
    return false;
}

bool ChessInCheck(std::string_view board, bool white) {
    const int king = ChessKingSquare(board, white);
    return king >= 0 && ChessSquareAttacked(board, king, !white);
}

// Plays each candidate on a copy of the position and keeps those that don't leave the mover's king
// attacked. This covers pins, check evasion and the king's landing square when castling.
int ChessLegalMoves(std::string_view position, bool white, BoardMoveList& moves) {
    moves.clear();
    const Position p = SplitPosition(position);
    // The list was emptied above, so a malformed position leaves no old moves behind.
    if (!p.valid) return 0;
    BoardMoveList pseudo;
    PseudoMoves(p, white, pseudo);
    for (BoardMove& m : pseudo) {
        const std::string after = ApplyChessMove(position, m);
        if (!ChessInCheck(std::string_view(after).substr(0, 64), white))
            moves.push_back(std::move(m));
    }
    return static_cast<int>(moves.size());
}

// Checks only that the position is valid and the squares are in range, not that the move is legal.
// ChessLegalMoves depends on this, since it plays moves that may turn out illegal.
std::string ApplyChessMove(std::string_view position, const BoardMove& move) {
    Position p = SplitPosition(position);
    if (!p.valid || move.from < 0 || move.from > 63 || move.to < 0 || move.to > 63)
        return std::string(position);
    const int enPassant = MoveOnBoard(p.board, p.enPassant, move);
    // Read from the target square, where the piece now stands. A king is never changed by
    // promotion, so the test below still finds it.
    const char piece = p.board[static_cast<size_t>(move.to)];
    // A king move, castling included, ends both rights of its side for good.
    if (Upper(piece) == 'K') {
        RemoveRight(p.castling, IsWhite(piece) ? 'K' : 'k');
        RemoveRight(p.castling, IsWhite(piece) ? 'Q' : 'q');
    }
    // Both ends are checked because a right is lost when the rook leaves its corner and also when
    // it is captured there. A rook going from h1 (7) to h8 (63) removes 'K' and 'k' together.
    for (int sq : {move.from, move.to}) {
        if (sq == 0) RemoveRight(p.castling, 'Q');
        if (sq == 7) RemoveRight(p.castling, 'K');
        if (sq == 56) RemoveRight(p.castling, 'q');
        if (sq == 63) RemoveRight(p.castling, 'k');
    }
    // The placeholder is dropped first and put back only if no rights remain, so the field is
    // never empty and the fields stay in place when split again.
    RemoveRight(p.castling, '-');
    if (p.castling.empty()) p.castling = "-";
    // The old en-passant square isn't carried over: unless this move was a double step the field
    // becomes "-", so the chance lasts one move.
    return p.board + " " + p.castling + " " + (enPassant >= 0 ? SquareName(enPassant) : "-");
}

std::string ChessBoardOf(std::string_view position) {
    // Without a space the whole text is taken, so a bare board is accepted too.
    const std::string board(position.substr(0, position.find(' ')));
    return ValidBoard(board) ? board : "";
}

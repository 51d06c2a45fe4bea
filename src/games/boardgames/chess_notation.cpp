// SAN writing and the typed-move reader of chess_notation.h. Square pairs are tried before SAN
// so "e7e8" is the queen's promotion; SAN is matched against the written SAN of every legal move,
// with a few case allowances ("nf3", "o-o", "e8q") that never make a pawn capture "bxc3" a
// bishop's move.
#include "games/boardgames/chess_notation.h"

#include "core/text.h"

namespace {
// A bad square or a short position reads as empty, so the SAN code can ask without checking first.
char PieceAt(std::string_view position, int sq) {
    if (sq < 0 || sq > 63 || position.size() < 64) return '.';
    return position[static_cast<size_t>(sq)];
}
char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The SAN without its check or mate sign: typed text is compared in the normalised form, which
// drops the sign, so the reader need not play every legal move out to find it.
std::string BareSan(std::string_view position, const BoardMove& move, const BoardMoveList& legal) {
    const char kind = UpperChar(PieceAt(position, move.from));
    std::string san;
    // An ordinary king step changes the index by 1, 7, 8 or 9, so a difference of 2 can only be
    // castling: e1 to g1 is 4 to 6.
    if (kind == 'K' && move.to - move.from == 2) {
        san = "O-O";
    } else if (kind == 'K' && move.from - move.to == 2) {
        san = "O-O-O";
    } else {
        // A pawn that changes file captures even when its target is empty: that is the en-passant
        // case.
        const bool capture =
            PieceAt(position, move.to) != '.' || (kind == 'P' && move.from % 8 != move.to % 8);
        if (kind != 'P') {
            san += kind;
            bool rivals = false, sameFile = false, sameRank = false;
            // Looks for other pieces of the same kind that can legally reach the same square. A
            // pinned piece isn't in the legal list, so it doesn't force a longer name.
            for (const BoardMove& m : legal) {
                if (m.to != move.to || m.from == move.from ||
                    UpperChar(PieceAt(position, m.from)) != kind)
                    continue;
                rivals = true;
                sameFile |= m.from % 8 == move.from % 8;
                sameRank |= m.from / 8 == move.from / 8;
            }
            if (rivals) {
                const std::string from = SquareName(move.from);
                // The file is preferred, then the rank, then both. Knights on b1 and f3 that can
                // both reach d2 give "Nbd2"; rooks on a1 and a5 that can both reach a3 share a
                // file, so the first is "R1a3".
                san += !sameFile ? from.substr(0, 1) : !sameRank ? from.substr(1, 1) : from;
            }
        } else if (capture) {
            // A pawn capture names the file it came from, as in "exd5", without looking for
            // rivals.
            san += SquareName(move.from).substr(0, 1);
        }
        if (capture) san += "x";
        san += SquareName(move.to);
        if (!move.promotion.empty()) san += "=" + move.promotion;
    }
    return san;
}
}  // namespace

std::string ChessMoveSan(std::string_view position, const BoardMove& move,
                         const BoardMoveList& legal) {
    // The side is read from the moving piece before the move is applied, while it still stands on
    // its starting square.
    const bool white = IsWhiteChessPiece(std::string(1, PieceAt(position, move.from)));
    std::string san = BareSan(position, move, legal);
    const std::string after = ApplyChessMove(position, move);
    if (ChessInCheck(std::string_view(after).substr(0, 64), !white)) {
        // Replies are generated only after a check. None left means mate; a stalemate gives no
        // check and so gets no sign.
        BoardMoveList replies;
        san += ChessLegalMoves(after, !white, replies) > 0 ? "+" : "#";
    }
    return san;
}

std::string NormaliseChessNotation(std::string_view text) {
    std::string out;
    for (char c : TrimSpaces(text)) {
        // Done before the filter, so "0-0" and "O-O" both end as "OO". In the same way "Nxf3+"
        // becomes "Nf3" and "e8=Q" becomes "e8Q".
        if (c == '0') c = 'O';
        if (std::string_view("x+#=!?-").find(c) != std::string_view::npos) continue;
        out += c;
    }
    return out;
}

// Tries the text as two squares, then as SAN, and accepts only a move from the legal list. The
// outputs are left untouched when nothing matches.
bool ParseChessMove(std::string_view position, bool white, std::string_view typed, BoardMove& move,
                    std::string& san) {
    const std::string n = NormaliseChessNotation(typed);
    BoardMoveList legal;
    ChessLegalMoves(position, white, legal);
    const BoardMove* found = nullptr;

    std::string pair(typed);
    // Only the dash is dropped here, so "e7-e8n" becomes "e7e8n": two squares and a promotion
    // letter.
    std::erase(pair, '-');
    const int from = ParseSquareName(LowerAscii(pair.substr(0, 2)));
    const int to = pair.size() >= 4 ? ParseSquareName(LowerAscii(pair.substr(2, 2))) : -1;
    if (from >= 0 && to >= 0 && pair.size() <= 5) {
        const std::string promotion = pair.size() == 5 ? UpperAscii(pair.substr(4, 1)) : "";
        for (const BoardMove& m : legal) {
            // Without a letter, a promotion matches its queen entry only, so "e7e8" can't become a
            // rook. A letter on an ordinary move matches nothing here, since that move's promotion
            // is empty.
            if (m.from == from && m.to == to &&
                (m.promotion == promotion || (promotion.empty() && m.promotion == "Q"))) {
                found = &m;
                break;
            }
        }
    }
    // The text can be empty once signs are dropped, and the first and last characters are read
    // next.
    if (!found && !n.empty()) {
        std::string firstUpper = n, lastUpper = n;
        firstUpper[0] = UpperChar(firstUpper[0]);
        lastUpper.back() = UpperChar(lastUpper.back());
        const std::string allUpper = UpperAscii(n);
        for (const BoardMove& m : legal) {
            const std::string written = BareSan(position, m, legal);
            const std::string ns = NormaliseChessNotation(written);
            // Four ways to match: exact; castling in either case; a piece letter typed small
            // ("nf3"); a promotion letter typed small ("e8q" to "e8Q"). A leading small 'b' isn't
            // raised, because "bxc3" is normalised to "bc3" and would otherwise also match the
            // bishop's "Bc3". A bishop's move therefore needs its capital.
            if (ns == n || (written[0] == 'O' && ns == allUpper) ||
                (n[0] != 'b' && ns == firstUpper) || (n.size() >= 3 && ns == lastUpper)) {
                found = &m;
                break;
            }
        }
    }
    if (!found) return false;
    move = *found;
    // The full SAN, with its check or mate sign, is worked out for the chosen move only.
    san = ChessMoveSan(position, move, legal);
    return true;
}

// Chess rules: perft counts of standard positions, the generation order, SAN and typed moves.
#include "games/boardgames/chess_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/boardgames/chess_fen.h"
#include "games/boardgames/chess_notation.h"

namespace {
// The moves stay in the order ChessLegalMoves gives them, which the opening test relies on;
// nothing is sorted here.
std::vector<std::string> SanList(const std::string& position, bool white) {
    BoardMoveList moves;
    ChessLegalMoves(position, white, moves);
    std::vector<std::string> out;
    for (const BoardMove& m : moves) out.push_back(ChessMoveSan(position, m, moves));
    return out;
}

// Plays SAN moves in turn, White first, so the position passed in must have White to move. The
// position string doesn't hold the side to move, so it is tracked here.
std::string Play(std::string position, const std::vector<std::string>& sans) {
    bool white = true;
    for (const std::string& s : sans) {
        BoardMove m;
        std::string san;
        // A refused move fails the test but doesn't stop the loop, which goes on with whatever m
        // holds; read the first failure first.
        EXPECT_TRUE(ParseChessMove(position, white, s, m, san)) << s;
        position = ApplyChessMove(position, m);
        white = !white;
    }
    return position;
}
}  // namespace

// Each row counts the leaves of the full move tree, so one wrong rule anywhere shifts the total.
// In the third row, for instance, after c7-c5 the capture b5xc6 en passant would empty both b5 and
// c5 and open the fifth rank from the h5 rook to the king on a5, so it must not be counted.
TEST(ChessRules, PerftOfStandardPositions) {
    struct Row {
        const char* fen;
        int depth;
        int64_t nodes;
    } rows[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 8902},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 2812},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1486},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 2, 2079},
    };
    for (const Row& r : rows) {
        const std::string fen = r.fen;
        EXPECT_EQ(Perft(PositionOfFen(fen), WhiteToMoveInFen(fen), r.depth), r.nodes) << fen;
    }
    // The side to move and the move counters are not kept: 64 squares, a space, "KQkq", a space
    // and "-" make the 71 characters checked in the next test.
    EXPECT_EQ(PositionOfFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
              std::string(kChessStartPosition));
}

TEST(ChessRules, OpeningMovesInGenerationOrder) {
    // Pieces are taken by rising square index, so the b1 knight comes before the g1 knight and
    // both before the pawns, a to h. Each pawn's single step comes before its double step.
    const std::vector<std::string> expected = {"Nc3", "Na3", "Nh3", "Nf3", "a3", "a4", "b3",
                                               "b4",  "c3",  "c4",  "d3",  "d4", "e3", "e4",
                                               "f3",  "f4",  "g3",  "g4",  "h3", "h4"};
    EXPECT_EQ(SanList(std::string(kChessStartPosition), true), expected);
    EXPECT_EQ(kChessStartPosition.size(), 71u);
}

TEST(ChessRules, SquaresAndPieces) {
    // A square is rank * 8 + file, both from 0: e4 is 3 * 8 + 4 = 28. The next line shows that
    // case and any text after the square are ignored.
    EXPECT_EQ(ParseSquareName("e4"), 28);
    EXPECT_EQ(ParseSquareName("H8xyz"), 63);
    EXPECT_EQ(ParseSquareName("i1"), -1);
    EXPECT_EQ(ParseSquareName("a9"), -1);
    EXPECT_EQ(ParseSquareName("a"), -1);
    EXPECT_EQ(SquareName(0), "a1");
    EXPECT_EQ(SquareName(64), "");
    EXPECT_EQ(SquareChar(kChessStartPosition, 4), "K");
    EXPECT_TRUE(IsWhiteChessPiece("P"));
    EXPECT_FALSE(IsWhiteChessPiece("p"));
    EXPECT_FALSE(IsWhiteChessPiece("."));
    EXPECT_EQ(ChessKingSquare(kChessStartPosition, false), 60);
}

TEST(ChessRules, PromotionsAndTypedForms) {
    // White pawn on e7, kings out of the way.
    const std::string p = PositionOfFen("7k/4P3/8/8/8/8/8/K7 w - - 0 1");
    BoardMoveList moves;
    ChessLegalMoves(p, true, moves);
    std::vector<std::string> promos;
    // Square 52 is e7 (6 * 8 + 4), which leaves out the king's moves. The order matters too: the
    // queen comes first.
    for (const BoardMove& m : moves)
        if (m.from == 52) promos.push_back(m.promotion);
    EXPECT_EQ(promos, (std::vector<std::string>{"Q", "R", "B", "N"}));
    struct Row {
        const char* typed;
        const char* san;  // "" for refused
    } rows[] = {{"e7e8", "e8=Q+"},  {"e8q", "e8=Q+"},    {"e8=Q", "e8=Q+"},  {"e8=N", "e8=N"},
                {"e7e8n", "e8=N"},  {"e8n", "e8=N"},     {"e7-e8", "e8=Q+"}, {"e8", ""},
                {"e8=R+", "e8=R+"}, {"e8=Q!?", "e8=Q+"}, {"", ""},           {"zz", ""}};
    for (const Row& r : rows) {
        BoardMove m;
        std::string san;
        const bool ok = ParseChessMove(p, true, r.typed, m, san);
        // An empty san marks a text that must be refused. Coordinates without a piece letter,
        // "e7e8", mean a queen, but a bare "e8" is refused.
        EXPECT_EQ(ok, r.san[0] != 0) << r.typed;
        if (ok) {
            EXPECT_EQ(san, r.san) << r.typed;
        }
    }
    BoardMove m;
    std::string san;
    ASSERT_TRUE(ParseChessMove(p, true, "e8n", m, san));
    // Square 60 is e8. The move carries the chosen piece, so the pawn turns into a knight, a
    // capital letter because it is White's.
    EXPECT_EQ(ApplyChessMove(p, m).substr(60, 1), "N");
}

TEST(ChessRules, DisambiguationChecksAndMate) {
    struct Row {
        const char* fen;
        const char* typed;
        const char* san;
    } rows[] = {
        // knights on b1 and f3 both reach d2
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nbd2", "Nbd2"},
        // knights on the same file, g1 and g5, both reach f3
        {"4k3/8/8/6N1/8/8/8/4K1N1 w - - 0 1", "N1f3", "N1f3"},
        // queens on h4, e4 and h1 all reach e1: file and rank both shared
        {"8/8/k7/8/4Q2Q/8/8/1K5Q w - - 0 1", "Qh4e1", "Qh4e1"},
        {"8/8/k7/8/4Q2Q/8/8/1K5Q w - - 0 1", "h4e1", "Qh4e1"},
        // fool's mate, and a check
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "Qh4", "Qh4#"},
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "Qh4#", "Qh4#"},
        {"rnbqkbnr/pppp1ppp/8/4p3/8/5P2/PPPPP1PP/RNBQKBNR b KQkq - 0 2", "Qh4+", "Qh4+"},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", "exd5", "exd5"},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", "ed5", "exd5"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "nf3", "Nf3"},
        // "bxc3" stays a pawn capture with a bishop also able to take
        {"4k3/8/8/4B3/8/2n5/1P6/4K3 w - - 0 1", "bxc3", "bxc3"},
        {"4k3/8/8/4B3/8/2n5/1P6/4K3 w - - 0 1", "Bxc3", "Bxc3"},
    };
    // The text typed may leave out the check or mate sign, but the SAN returned has it. With
    // White's pawn still on g2, g3 can block the queen on h4, so that row is "+" and not "#". Case
    // tells "bxc3" from "Bxc3", while "nf3" can only be a knight, as there is no n-file.
    for (const Row& r : rows) {
        const std::string fen = r.fen;
        BoardMove m;
        std::string san;
        ASSERT_TRUE(ParseChessMove(PositionOfFen(fen), WhiteToMoveInFen(fen), r.typed, m, san))
            << r.typed;
        EXPECT_EQ(san, r.san) << r.typed;
    }
    // Zeros become the letter O, and spaces, hyphens, the capture x and the signs at the end are
    // dropped.
    EXPECT_EQ(NormaliseChessNotation(" 0-0+ "), "OO");
    EXPECT_EQ(NormaliseChessNotation("Nxe5!?"), "Ne5");
}

TEST(ChessRules, EnPassant) {
    std::string p = Play(std::string(kChessStartPosition), {"e4"});
    // The square behind a double step is recorded even when, as here, no enemy pawn stands ready
    // to take there.
    EXPECT_EQ(p.substr(65), "KQkq e3");
    p = Play(std::string(kChessStartPosition), {"e4", "a6", "e5", "d5"});
    EXPECT_EQ(p.substr(p.size() - 2), "d6");
    BoardMove m;
    std::string san;
    ASSERT_TRUE(ParseChessMove(p, true, "exd6", m, san));
    EXPECT_EQ(san, "exd6");
    const std::string after = ApplyChessMove(p, m);
    // The pawn taken stands on d5, not on d6 where the capturing pawn lands, so both squares need
    // a check.
    EXPECT_EQ(SquareChar(after, ParseSquareName("d5")), ".");
    EXPECT_EQ(SquareChar(after, ParseSquareName("d6")), "P");
    // The right to take en passant lasts one move: the next one that isn't a double step puts "-"
    // back.
    EXPECT_EQ(after.substr(after.size() - 1), "-");
    // A stale en-passant square on the mover's own side is no capture.
    const std::string stale = PositionOfFen("4k3/8/8/8/8/8/3P4/4K3 w - e3 0 1");
    // Were the stale square honoured, d2xe3 would be a seventh move.
    EXPECT_EQ(SanList(stale, true).size(), 6u);  // d3, d4 and four king moves
}

TEST(ChessRules, CastlingAndItsRefusals) {
    struct Row {
        const char* what;
        const char* fen;
        bool kingSide;
        bool queenSide;
    } rows[] = {
        {"free", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
        {"in check", "r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1", false, false},
        {"through f1 / d1", "r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", false, true},
        {"through d1", "r3k2r/8/8/8/8/8/3r4/R3K2R w KQkq - 0 1", true, false},
        {"into check", "r3k2r/8/8/8/8/8/6r1/R3K2R w KQkq - 0 1", false, true},
        {"pieces between", "r3k2r/8/8/8/8/8/8/RN2K1NR w KQkq - 0 1", false, false},
        {"b1 attacked is fine", "r3k2r/8/8/8/8/8/1r6/R3K2R w KQkq - 0 1", true, true},
        {"no rook in the corner", "r3k2r/8/8/8/8/8/8/4K3 w KQkq - 0 1", false, false},
        {"rights gone", "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", false, false},
    };
    // The king may not start on, cross or land on an attacked square, but the rook may cross one:
    // an attack on b1 is harmless, while a piece on b1 still blocks. The rights alone are not
    // enough either, as the row without rooks shows.
    for (const Row& r : rows) {
        const std::vector<std::string> sans = SanList(PositionOfFen(r.fen), true);
        // The match is exact, so "O-O" isn't found inside "O-O-O", and castling that gave check
        // would not count.
        const auto has = [&](const char* s) {
            for (const std::string& x : sans)
                if (x == s) return true;
            return false;
        };
        EXPECT_EQ(has("O-O"), r.kingSide) << r.what;
        EXPECT_EQ(has("O-O-O"), r.queenSide) << r.what;
    }
    const std::string free = PositionOfFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    for (const char* typed : {"O-O", "0-0", "o-o", "e1g1"}) {
        BoardMove m;
        std::string san;
        ASSERT_TRUE(ParseChessMove(free, true, typed, m, san)) << typed;
        EXPECT_EQ(san, "O-O");
        // Castling moves the rook as well and takes both of White's rights, leaving Black's "kq".
        EXPECT_EQ(ApplyChessMove(free, m), "R....RK." + std::string(48, '.') + "r...k..r kq -");
    }
    BoardMove m;
    std::string san;
    ASSERT_TRUE(ParseChessMove(free, true, "0-0-0", m, san));
    EXPECT_EQ(ApplyChessMove(free, m).substr(0, 8), "..KR...R");
    // A king's or a rook's move, or a rook taken in its corner, loses the rights.
    EXPECT_EQ(Play(free, {"Kf1"}).substr(65), "kq -");
    // Only the queen's side is lost, as the h1 rook hasn't moved.
    EXPECT_EQ(Play(free, {"Rb1"}).substr(65), "Kkq -");
    // One move costs both players a right: White's a1 rook has left its corner and Black's a8 rook
    // is taken in its own.
    EXPECT_EQ(Play(free, {"Rxa8+"}).substr(65), "Kk -");
    // Both rooks are home again, but a right once lost doesn't come back.
    EXPECT_FALSE(ParseChessMove(Play(free, {"Rb1", "Rb8", "Ra1", "Ra8"}), true, "O-O-O", m, san));
}

TEST(ChessRules, PinsAndKings) {
    // The e2 knight is pinned by the e8 rook; the king may not step next to the other king.
    const std::string p = PositionOfFen("4r3/8/8/8/8/8/4N3/4K2k w - - 0 1");
    // A knight's SAN begins with N whatever its target, so the first letter is enough.
    for (const std::string& s : SanList(p, true)) EXPECT_NE(s[0], 'N') << s;
    const std::string kings = PositionOfFen("8/8/8/3k4/8/3K4/8/8 w - - 0 1");
    // In a king move such as "Kc3" character 2 is the rank; c4, d4 and e4 all touch the king on
    // d5.
    for (const std::string& s : SanList(kings, true)) EXPECT_NE(s.substr(2, 1), "4") << s;
}

TEST(ChessRules, DamagedPositionsGiveNoMoves) {
    BoardMoveList moves;
    // The four strings are empty, too short, of the right length with an unknown piece, and one
    // character too long.
    for (const std::string& p :
         {std::string(""), std::string("RNBQ"), std::string(kChessStartPosition).replace(3, 1, "X"),
          std::string(kChessStartPosition).insert(0, ".")}) {
        EXPECT_EQ(ChessLegalMoves(p, true, moves), 0) << p;
        // Square 70 is off the board; the position must come back unchanged, however damaged it
        // is.
        EXPECT_EQ(ApplyChessMove(p, BoardMove{0, 70, "", "", ""}), p);
    }
    // Without a black king the board still plays, and nobody is in check.
    const std::string noKing = PositionOfFen("8/8/8/8/8/8/8/R3K3 w Q - 0 1");
    EXPECT_GT(ChessLegalMoves(noKing, true, moves), 0);
    // Black has no pieces at all here, so no moves is the right answer rather than a sign of a
    // refused position.
    EXPECT_EQ(ChessLegalMoves(noKing, false, moves), 0);
    // ChessInCheck is given just the 64 squares, without the rights that follow them.
    EXPECT_FALSE(ChessInCheck(noKing.substr(0, 64), false));
}

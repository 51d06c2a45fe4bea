// Draughts rules: the opening, compulsory and multiple captures, crowning, kings, the edges.
#include "games/boardgames/draughts_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// A board with the given pieces ("b:e5" ...) on empty squares.
std::string Board(const std::vector<std::string>& pieces) {
    std::string b(64, '.');
    for (const std::string& p : pieces) b[static_cast<size_t>(ParseSquareName(p.substr(2)))] = p[0];
    return b;
}

std::vector<std::string> Notations(const std::string& board, bool white) {
    BoardMoveList moves;
    DraughtsLegalMoves(board, white, moves);
    std::vector<std::string> out;
    for (const BoardMove& m : moves) out.push_back(DraughtsMoveNotation(m));
    return out;
}
}  // namespace

TEST(DraughtsRules, OpeningMovesInOrder) {
    EXPECT_EQ(
        Notations(std::string(kDraughtsStartBoard), false),
        (std::vector<std::string>{"b6-c5", "b6-a5", "d6-e5", "d6-c5", "f6-g5", "f6-e5", "h6-g5"}));
    EXPECT_EQ(Notations(std::string(kDraughtsStartBoard), true).size(), 7u);
    EXPECT_TRUE(IsWhiteDraughtsPiece("W"));
    EXPECT_FALSE(IsWhiteDraughtsPiece("b"));
}

TEST(DraughtsRules, CapturesAreCompulsoryAndWhole) {
    // Black man on g7 can jump f6 then d4: only the whole sequence is listed.
    const std::string b = Board({"b:g7", "w:f6", "w:d4", "w:a3"});
    EXPECT_EQ(Notations(b, false), (std::vector<std::string>{"g7xe5xc3"}));
    BoardMove m;
    std::string text;
    EXPECT_FALSE(ParseDraughtsMove(b, false, "g7xe5", m, text));
    EXPECT_FALSE(ParseDraughtsMove(b, false, "g7-h6", m, text));
    ASSERT_TRUE(ParseDraughtsMove(b, false, "g7xe5xc3", m, text));
    EXPECT_EQ(text, "g7xe5xc3");
    ASSERT_TRUE(ParseDraughtsMove(b, false, "G7 C3", m, text));
    EXPECT_EQ(m.jumped, "45,27");
    EXPECT_EQ(ApplyDraughtsMove(b, m), Board({"b:c3", "w:a3"}));
}

TEST(DraughtsRules, CrownedManStopsAndKingsJumpBothWays) {
    // The white man jumps to d8, is crowned there and stops though a king could jump on.
    const std::string b = Board({"w:b6", "b:c7", "b:e7", "b:h8"});
    EXPECT_EQ(Notations(b, true), (std::vector<std::string>{"b6xd8"}));
    BoardMove m;
    std::string text;
    ASSERT_TRUE(ParseDraughtsMove(b, true, "b6xd8", m, text));
    EXPECT_EQ(SquareChar(ApplyDraughtsMove(b, m), ParseSquareName("d8")), "W");
    // A man never captures backwards; a king does.
    EXPECT_EQ(Notations(Board({"w:d4", "b:c3"}), true),
              (std::vector<std::string>{"d4-e5", "d4-c5"}));
    EXPECT_EQ(Notations(Board({"W:d4", "b:c3"}), true), (std::vector<std::string>{"d4xb2"}));
}

TEST(DraughtsRules, KingLoopsBackToItsStart) {
    // Four men round d3 let the king on c3 jump a closed loop back to c3.
    const std::string b = Board({"W:c3", "b:d4", "b:f4", "b:f2", "b:d2"});
    const std::vector<std::string> all = Notations(b, true);
    EXPECT_NE(std::find(all.begin(), all.end(), "c3xe5xg3xe1xc3"), all.end())
        << ::testing::PrintToString(all);
}

TEST(DraughtsRules, EdgesNeverWrap) {
    // A white man on h2 and a black man on a4 (index 24 = 15 + 9): no jump round the edge.
    EXPECT_EQ(Notations(Board({"w:h2", "b:a4"}), true), (std::vector<std::string>{"h2-g3"}));
    EXPECT_EQ(Notations(Board({"w:a3", "b:h3"}), true), (std::vector<std::string>{"a3-b4"}));
    // A man on the edge can't be jumped off the board.
    EXPECT_EQ(Notations(Board({"b:a5", "w:b4"}), true), (std::vector<std::string>{"b4-c5"}));
}

TEST(DraughtsRules, MalformedAndEmpty) {
    BoardMoveList moves;
    EXPECT_EQ(DraughtsLegalMoves("", true, moves), 0);
    EXPECT_EQ(DraughtsLegalMoves(std::string(63, '.') + "x", true, moves), 0);
    EXPECT_EQ(DraughtsLegalMoves(Board({"b:c5"}), true, moves), 0);
    BoardMove bad{0, 99, "", "0,99", "5000"};
    EXPECT_EQ(ApplyDraughtsMove(std::string(kDraughtsStartBoard), bad),
              std::string(kDraughtsStartBoard));
    BoardMove m;
    std::string text;
    EXPECT_FALSE(ParseDraughtsMove(std::string(kDraughtsStartBoard), false, "b6", m, text));
    // A crowded lattice from another board is searched within its budget. The king on c3 has
    // black men on all four diagonals with empty squares behind them, so it must capture.
    std::string crowd(64, '.');
    for (int sq = 0; sq < 64; ++sq)
        if ((sq % 8 + sq / 8) % 2 == 0) crowd[static_cast<size_t>(sq)] = (sq / 8) % 2 ? 'b' : '.';
    crowd[18] = 'W';
    const int found = DraughtsLegalMoves(crowd, true, moves);
    EXPECT_GT(found, 0);
    EXPECT_LE(found, 20000);
    EXPECT_EQ(found, static_cast<int>(moves.size()));
    for (const BoardMove& m : moves) {
        EXPECT_EQ(m.from, 18);
        EXPECT_FALSE(m.jumped.empty()) << DraughtsMoveNotation(m);
    }
}

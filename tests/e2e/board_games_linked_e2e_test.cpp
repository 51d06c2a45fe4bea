// Chess by mail between members of two real boards linked on loopback: the challenge reaches
// the other board's member as mail and a notice, and each move lands in both boards' rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/e2e_caller.h"

namespace {
const std::string kSecret = "both-boards-know-this";

std::string Row(const Board& board) {
    const auto rows = QueryBoardDb(board.dir.path, "SELECT moves, turn, netgid FROM chess_games");
    if (rows.size() != 1 || rows[0].size() != 3) return "?";
    return rows[0][0] + "|" + rows[0][1] + "|" + rows[0][2];
}

// Waits (bounded) until the board's only game row reads the text.
bool RowBecomes(const Board& board, const std::string& text) {
    for (int i = 0; i < 100; ++i) {
        if (Row(board) == text) return true;
        usleep(100000);
    }
    ADD_FAILURE() << "the row is " << Row(board) << ", not " << text;
    return false;
}

// Alpha listens for links and Beta calls it; true once both say they are linked.
bool StartLinkedPair(Board& alpha, Board& beta, int linkPort) {
    return alpha.Start("[orvlink]\r\nsecret = " + kSecret +
                       "\r\nname = Alpha\r\nport = " + std::to_string(linkPort) + "\r\n") &&
           beta.Start("[orvlink]\r\nsecret = " + kSecret +
                      "\r\nname = Beta\r\n\r\n[orvlink.link.1]\r\nhost = 127.0.0.1\r\nport = " +
                      std::to_string(linkPort) + "\r\n") &&
           WaitForLogLine(alpha.dir.path, "orvlink: linked to Beta", 10000) &&
           WaitForLogLine(beta.dir.path, "orvlink: linked to Alpha", 10000);
}

// Ann joins Alpha and Bob joins Beta; then Ann challenges Bob@Beta to chess, up to her first
// move's prompt.
bool AnnChallengesBob(Caller& ann, Caller& bob, const Board& alpha, const Board& beta) {
    ann.withoutCr = bob.withoutCr = true;
    return ann.Connect(alpha.port, Probes::kXterm) && ann.Join("Ann") &&
           bob.Connect(beta.port, Probes::kXterm) && bob.Join("Bob") &&
           ann.Answer("D", "Which one?") && ann.Answer("C\r", "A game's number") &&
           ann.Answer("N\r", "hess or") && ann.Answer("C\r", "Play whom") &&
           ann.Answer("Bob@Beta\r", "Your move (");
}
}  // namespace

TEST(BoardGamesLinked, AChessGameBetweenTwoBoards) {
    Board alpha, beta;
    ASSERT_TRUE(StartLinkedPair(alpha, beta, FreeTcpPort()));
    Caller ann, bob;
    ASSERT_TRUE(AnnChallengesBob(ann, bob, alpha, beta));
    EXPECT_TRUE(bob.Expect("** Ann@Alpha challenges you to chess (game 1) **", 10000));
    ASSERT_TRUE(RowBecomes(beta, "|0|Alpha:1"));
    ASSERT_TRUE(ann.Answer("e4\r", "Waiting for Bob@Beta"));
    EXPECT_TRUE(bob.Expect("** Your move against Ann@Alpha (game 1) **", 10000));
    ASSERT_TRUE(RowBecomes(beta, "e4|1|Alpha:1"));

    ASSERT_TRUE(bob.Answer("D", "Which one?"));
    ASSERT_TRUE(bob.Answer("C\r", "A game's number"));
    ASSERT_TRUE(bob.Answer("1\r", "Your move ("));
    EXPECT_NE(bob.Screen().find("Ann@Alpha (White) v Bob (Black)"), std::string::npos)
        << bob.Screen();
    ASSERT_TRUE(bob.Answer("e5\r", "Waiting for Ann@Alpha"));
    ASSERT_TRUE(RowBecomes(alpha, "e4 e5|0|Alpha:1"));
    EXPECT_TRUE(ann.Expect("** Your move against Bob@Beta (game 1) **", 10000));
    // Each board keeps one row; the stubs can't log on.
    EXPECT_EQ(QueryBoardDb(alpha.dir.path, "SELECT pass, net FROM users WHERE handle = 'Bob@Beta'"),
              (std::vector<std::vector<std::string>>{{"!", "1"}}));
}

TEST(BoardGamesLinked, AMoveMadeWhileTheLinkIsDownReachesTheOtherBoardWhenItIsBack) {
    Board alpha, beta;
    ASSERT_TRUE(StartLinkedPair(alpha, beta, FreeTcpPort()));
    Caller ann, bob;
    ASSERT_TRUE(AnnChallengesBob(ann, bob, alpha, beta));
    ASSERT_TRUE(ann.Answer("e4\r", "Waiting for Bob@Beta"));
    ASSERT_TRUE(RowBecomes(beta, "e4|1|Alpha:1"));
    ASSERT_TRUE(bob.Answer("D", "Which one?"));
    ASSERT_TRUE(bob.Answer("C\r", "A game's number"));
    ASSERT_TRUE(bob.Answer("1\r", "Your move ("));
    ASSERT_TRUE(bob.Answer("e5\r", "Waiting for Ann@Alpha"));
    ASSERT_TRUE(RowBecomes(alpha, "e4 e5|0|Alpha:1"));

    // Beta goes down, and Ann's next move is made on Alpha alone.
    ASSERT_EQ(beta.Stop(), 0);
    ASSERT_TRUE(WaitForLogLine(alpha.dir.path, "orvlink: link Beta closed", 10000));
    ASSERT_TRUE(ann.Answer("\r", "A game's number"));
    ASSERT_TRUE(ann.Answer("1\r", "Your move ("));
    ASSERT_TRUE(ann.Answer("Nf3\r", "Waiting for Bob@Beta"));
    ASSERT_TRUE(RowBecomes(alpha, "e4 e5 Nf3|1|Alpha:1"));
    EXPECT_EQ(Row(beta), "e4 e5|0|Alpha:1");

    // Beta comes back and calls: each board sends its open game, Alpha's copy replaces Beta's
    // and Beta's older one changes nothing on Alpha.
    beta.server = StartServer(beta.dir.path);
    ASSERT_TRUE(WaitForLogCount(beta.dir.path, "is up:", 2, kBoardUpMs));
    ASSERT_TRUE(WaitForLogCount(alpha.dir.path, "orvlink: linked to Beta", 2, 15000));
    ASSERT_TRUE(RowBecomes(beta, "e4 e5 Nf3|1|Alpha:1"));
    usleep(1000000);
    EXPECT_EQ(Row(alpha), "e4 e5 Nf3|1|Alpha:1");

    // So Bob is to move on both boards, and his move goes through.
    Caller bob2;
    bob2.withoutCr = true;
    ASSERT_TRUE(bob2.Connect(beta.port, Probes::kXterm));
    ASSERT_TRUE(bob2.LogOn("Bob"));
    ASSERT_TRUE(bob2.Answer("D", "Which one?"));
    ASSERT_TRUE(bob2.Answer("C\r", "A game's number"));
    ASSERT_TRUE(bob2.Answer("1\r", "Your move ("));
    ASSERT_TRUE(bob2.Answer("Nc6\r", "Waiting for Ann@Alpha"));
    ASSERT_TRUE(RowBecomes(alpha, "e4 e5 Nf3 Nc6|0|Alpha:1"));
    EXPECT_TRUE(ann.Expect("** Your move against Bob@Beta (game 1) **", 10000));
}

// The chess and draughts screens played through the nodes' input entries: challenges, moves,
// refusals, draws, resignations, the list and the board drawing.
#include "games/boardgames/board_screens.h"

#include <gtest/gtest.h>

#include <string>

#include "core/database.h"
#include "core/screen_states.h"
#include "federation/orvlink.h"
#include "games/boardgames/board_games.h"
#include "games/boardgames/board_render.h"
#include "games/league/league.h"
#include "platform/clock.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

namespace {
// Ann and Bob each sit at their own node for the whole test, and games go forward by typed lines,
// so prompts, rules, storage and mail are tested together.
class BoardScreensTest : public ::testing::Test {
  protected:
    // Declared before the harness so that it is destroyed after it: the nodes go while the
    // database still exists.
    TempDb temp;
    NodeHarness h;
    int64_t ann = 0, bob = 0;
    // Plain pointers to nodes the harness owns. Tests open more nodes later, so the harness must
    // keep the earlier ones in place.
    Node* a = nullptr;
    Node* b = nullptr;
    // The users come before the nodes, because a node is tied to its caller by user id.
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        SetUpQuizAndLeague();
        LoadBoardLinkConfig();
        SetTestNowSeconds(2'000'000);
        ann = AddUser("Ann");
        bob = AddUser("Bob");
        a = &Caller(ann, "Ann");
        b = &Caller(bob, "Bob");
    }
    void TearDown() override { SetTestNowSeconds(-1); }
    static int64_t AddUser(const std::string& handle) {
        ExecSql("INSERT INTO users(handle, pass, level, created) VALUES(:h, 'x', 20, 0)",
                {{":h", handle}});
        return LastInsertId();
    }
    // User id 0 makes a guest. The level is set on the node itself and is independent of the 20
    // that AddUser writes to the row.
    Node& Caller(int64_t user, const std::string& handle, int64_t level = 20) {
        Node& node = h.Open(kConnRaw);
        node.userId = user;
        node.handle = handle;
        node.level = level;
        node.ansi = 0;
        return node;
    }
    // Opens the game on the node and types the line; the screen's output after it.
    std::string Type(Node& node, int64_t game, const std::string& line) {
        // The game screen takes its game from this variable, so it has to be set before the state
        // is entered.
        node.vars["bGame"] = std::to_string(game);
        GoToState(node, kStateBoardsGame);
        // Entering the screen has already drawn the board. That output is dropped here, so the
        // returned text is the answer to the typed line alone.
        h.TakeSent(node.connection);
        NodeHarness::Pending(node);
        node.outLen = 0;
        h.Input(node, line);
        return NodeHarness::Pending(node);
    }
    // Walks through the list, kind and opponent prompts. The result is a game id if the challenge
    // went through; after a refusal it says nothing, so look at the table instead.
    int64_t Challenge(Node& node, const std::string& kind, const std::string& who) {
        GoToState(node, kStateBoards);
        h.Input(node, "n");
        h.Input(node, kind);
        h.Input(node, who);
        return VarInt(node, "bGame");
    }
    // One subject per line in the order sent, so a test can compare the whole text or search for
    // one line.
    static std::string Subjects(int64_t user) {
        std::string out;
        for (const SqlRow& r :
             QueryRows("SELECT subject FROM mail WHERE touser = :u ORDER BY id", {{":u", user}}))
            out += r.Text(size_t{0}) + "\n";
        return out;
    }
};
}  // namespace

TEST_F(BoardScreensTest, GuestsAndUnknownOpponents) {
    Node& guest = Caller(0, "");
    GoToState(guest, kStateBoards);
    EXPECT_NE(NodeHarness::Pending(guest).find("These are for members: join, and come back."),
              std::string::npos);
    EXPECT_EQ(Var(guest, "next"), "49");
    // "ann" is the challenger herself in another case: nobody can challenge themselves. An empty
    // name is refused with the same message.
    for (const char* who : {"Nobody", "ann", ""}) {
        Challenge(*a, "c", who);
        EXPECT_NE(NodeHarness::Pending(*a).find("There's no one else called that here."),
                  std::string::npos)
            << who;
        // Without this, the message from one name would satisfy the check for the next.
        a->outLen = 0;
    }
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM chess_games"), 0);
    // Enter at the number prompt leaves; "x" at the kind prompt shows the list again.
    GoToState(*a, kStateBoards);
    h.Input(*a, "");
    EXPECT_EQ(a->state, kStateDoors);
    GoToState(*a, kStateBoards);
    h.Input(*a, "n");
    h.Input(*a, "x");
    EXPECT_EQ(Var(*a, "bAsk"), "pick");
}

// The shortest possible mate, played in turn from both nodes, with a move out of turn and an
// illegal move on the way.
TEST_F(BoardScreensTest, FoolsMateEndsTheGameForBoth) {
    // The capital C and the lower-case name show that neither the kind nor the opponent depends on
    // case.
    const int64_t id = Challenge(*a, "C", "bob");
    ASSERT_EQ(id, 1);
    EXPECT_EQ(a->state, kStateBoardsGame);
    EXPECT_EQ(Subjects(bob), "Ann challenges you to chess (game 1)\n");
    EXPECT_NE(
        QueryText("SELECT body FROM mail").find("Ann plays White and moves first; you play Black."),
        std::string::npos);
    Type(*a, id, "f3");
    // A move typed while waiting changes nothing.
    Type(*a, id, "e4");
    EXPECT_EQ(QueryText("SELECT moves FROM chess_games"), "f3");
    Type(*b, id, "e5");
    // The e2 pawn still blocks the bishop on f1. A refused move leaves the turn with Ann, so g4
    // can follow.
    EXPECT_NE(Type(*a, id, "Bb5").find("That isn't a legal move here."), std::string::npos);
    Type(*a, id, "g4");
    // With the f and g pawns moved, nothing can stop the queen's check along the diagonal from h4
    // to e1. The player types "Qh4" and the game stores it with the mate sign.
    Type(*b, id, "Qh4");
    ChessGameRow g;
    ASSERT_TRUE(LoadBoardGame(id, g));
    EXPECT_EQ(g.status, "mate");
    EXPECT_EQ(g.winner, bob);
    EXPECT_EQ(g.moves, "f3 e5 g4 Qh4#");
    // Both players, the loser too, must see the result on opening the game again.
    for (Node* n : {a, b}) {
        n->vars["bGame"] = "1";
        n->outLen = 0;
        GoToState(*n, kStateBoardsGame);
        EXPECT_NE(NodeHarness::Pending(*n).find("Checkmate: Bob wins."), std::string::npos);
    }
    EXPECT_NE(Subjects(ann).find("Chess game 1 is over: Bob won"), std::string::npos);
    EXPECT_NE(Subjects(bob).find("Chess game 1 is over: Bob won"), std::string::npos);
    EXPECT_NE(Subjects(ann).find("Your move in chess game 1"), std::string::npos);
}

TEST_F(BoardScreensTest, DraughtsCaptureHintDrawAndResignation) {
    // The challenger gets Black in draughts and so makes the first move.
    const int64_t id = Challenge(*a, "d", "Bob");
    ChessGameRow g;
    ASSERT_TRUE(LoadBoardGame(id, g));
    EXPECT_EQ(g.black, ann);
    EXPECT_EQ(g.turn, 1);
    EXPECT_NE(Subjects(bob).find("Ann challenges you to draughts (game 1)"), std::string::npos);
    Type(*a, id, "d6-e5");
    Type(*b, id, "c3-d4");
    // Black must now take d4 from e5.
    EXPECT_NE(Type(*a, id, "b6-c5")
                  .find("That isn't a legal move: you have a capture to make (e5xc3, say)."),
              std::string::npos);
    Type(*a, id, "e5xc3");
    ASSERT_TRUE(LoadBoardGame(id, g));
    EXPECT_EQ(g.moves, "d6-e5 c3-d4 e5xc3");
    // A draw offered, offered again (nothing), withdrawn by a move, offered and accepted.
    Type(*b, id, "D");
    Type(*b, id, "draw");
    ASSERT_TRUE(LoadBoardGame(id, g));
    EXPECT_EQ(g.status, "drawoffer:" + std::to_string(bob));
    EXPECT_NE(Subjects(ann).find("Bob offers a draw in game 1"), std::string::npos);
    // Bob jumps c3 and lands on d4. Moving on drops his own offer, so the status returns to
    // "play".
    Type(*b, id, "b2xd4");
    ASSERT_TRUE(LoadBoardGame(id, g));
    EXPECT_EQ(g.status, "play");
    Type(*a, id, "D");
    // Now the open offer is Ann's, so the same letter from Bob accepts it.
    Type(*b, id, "D");
    ASSERT_TRUE(LoadBoardGame(id, g));
    EXPECT_EQ(g.status, "draw");
    // A draw has no winner, stored as 0.
    EXPECT_EQ(g.winner, 0);
    b->outLen = 0;
    GoToState(*b, kStateBoardsGame);
    EXPECT_NE(NodeHarness::Pending(*b).find("Drawn by agreement."), std::string::npos);

    // Resigning while waiting makes the other player the winner.
    const int64_t second = Challenge(*a, "c", "Bob");
    Type(*b, second, "R");
    ASSERT_TRUE(LoadBoardGame(second, g));
    EXPECT_EQ(g.status, "resigned");
    EXPECT_EQ(g.winner, ann);
}

// A stranger is sent back to the list, while level 100 may open the board but not play on it.
TEST_F(BoardScreensTest, OnlyPlayersMoveAndASysopMayLook) {
    const int64_t id = Challenge(*a, "c", "Bob");
    Node& eve = Caller(AddUser("Eve"), "Eve");
    Node& sysop = Caller(AddUser("Root"), "Root", 100);
    // Setting the variable directly skips the list, so the game screen itself has to check who may
    // enter.
    eve.vars["bGame"] = std::to_string(id);
    GoToState(eve, kStateBoardsGame);
    EXPECT_EQ(Var(eve, "bAsk"), "pick");  // back at the list
    sysop.vars["bGame"] = std::to_string(id);
    sysop.outLen = 0;
    GoToState(sysop, kStateBoardsGame);
    EXPECT_NE(NodeHarness::Pending(sysop).find("Chess #1: Ann (White) v Bob (Black)"),
              std::string::npos);
    // White is to move and e4 is legal, so the move can be refused only because of who typed it.
    h.Input(sysop, "e4");
    EXPECT_EQ(QueryText("SELECT moves FROM chess_games"), "");
}

// Builds one game of each sort and checks their order: games waiting for the caller, then those
// waiting for the opponent, then finished ones.
TEST_F(BoardScreensTest, ListOrderStatesAndRecord) {
    const int64_t over = Challenge(*a, "c", "Bob");
    Type(*b, over, "R");  // Ann won
    SetTestNowSeconds(2'000'100);
    const int64_t theirs = Challenge(*a, "d", "Bob");
    // Ann has Black and moves first, so after this the game waits for Bob.
    Type(*a, theirs, "b6-a5");
    SetTestNowSeconds(2'000'200);
    // Ann is White in a new chess game, which makes it her move.
    const int64_t mine = Challenge(*a, "c", "Bob");
    a->outLen = 0;
    GoToState(*a, kStateBoards);
    const std::string list = NodeHarness::Pending(*a);
    const size_t pMine = list.find("your move"), pTheirs = list.find("their move"),
                 pWon = list.find("you won");
    ASSERT_NE(pMine, std::string::npos) << list;
    ASSERT_NE(pTheirs, std::string::npos);
    ASSERT_NE(pWon, std::string::npos);
    EXPECT_LT(pMine, pTheirs);
    EXPECT_LT(pTheirs, pWon);
    EXPECT_NE(list.find("Your record: 1 won, 0 lost"), std::string::npos);
    (void)mine;
    // Fifteen days on, the finished game has left the list.
    SetTestNowSeconds(2'000'200 + 15 * 86400);
    a->outLen = 0;
    GoToState(*a, kStateBoards);
    EXPECT_EQ(NodeHarness::Pending(*a).find("you won"), std::string::npos);
}

// Needs no database, as the drawing works from the row alone. The first flag turns the board round
// to Black's side, the second picks chess symbols instead of letters.
TEST(BoardRender, FlippedGlyphsAndTheMoveColumn) {
    ChessGameRow g;
    g.kind = "chess";
    // 64 squares from a1 to h8, with capitals for White, then the castling and en-passant fields.
    // It needn't agree with the moves below, since the board and the move column are drawn from
    // separate fields.
    g.board = "RNBQKBNRPPPPPPPP................................pppppppprnbqkbnr KQkq -";
    // Fifteen moves make eight pairs, the last with White's move alone. The column holds seven
    // pairs, so the first drops out.
    g.moves = "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3";
    const std::string plain = BoardRenderText(g, false, false);
    EXPECT_EQ(plain.substr(0, 5), "|08 8");
    EXPECT_NE(plain.find("|08    a  b  c  d  e  f  g  h \n"), std::string::npos);
    EXPECT_NE(plain.find("|!b07c52|#ffffff R "), std::string::npos);  // a1 is dark
    EXPECT_NE(plain.find("  |07Moves"), std::string::npos);
    EXPECT_EQ(plain.find("  1. "), std::string::npos);  // pairs 2 to 8 show
    EXPECT_NE(plain.find("  |08  2. |07Nf3      |15Nc6"), std::string::npos);
    // Black hasn't answered c3 yet, so the colour code is followed at once by the end of the line.
    EXPECT_NE(plain.find("  |08  8. |07c3       |15\n"), std::string::npos);
    const std::string flipped = BoardRenderText(g, true, true);
    // Turned round, the top row is rank 1 and the files run from h to a.
    EXPECT_EQ(flipped.substr(0, 5), "|08 1");
    EXPECT_NE(flipped.find(" h  g  f  e  d  c  b  a \n"), std::string::npos);
    EXPECT_NE(flipped.find("♜"), std::string::npos);
    g.kind = "draughts";
    // A white king on a1 and a white man on c1: the capital marks the king, drawn as K or a queen
    // symbol, against O or a disc for the man.
    g.board = "W.w.............................................................";
    g.moves = "";
    EXPECT_NE(BoardRenderText(g, false, true).find("♛"), std::string::npos);
    EXPECT_NE(BoardRenderText(g, false, true).find("●"), std::string::npos);
    EXPECT_NE(BoardRenderText(g, false, false).find(" K "), std::string::npos);
    EXPECT_NE(BoardRenderText(g, false, false).find(" O "), std::string::npos);
}

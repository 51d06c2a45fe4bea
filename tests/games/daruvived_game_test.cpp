// Daruvived's room, tick and screens with callers on harness nodes and the clock pinned: a solo
// game played out with drops, a two-caller game won by the one left, a draw, who sees which
// well where, redraws of changed cells only, refusals, and a caller unseated by a shrunk screen.
#include <gtest/gtest.h>

#include "core/database.h"
#include "core/random.h"
#include "games/daruvived/daruvived.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

namespace {

// Daruvived is one global room, not owned by a test, so it is reset both before and after each
// one. The fixed seed makes the pieces dealt the same in every run. Input changes a caller's state
// or well at once, while the phases move on in TickDaruvived, so a test has to tick after
// advancing the clock.
class BrickGameTest : public ::testing::Test {
  protected:
    TempDb temp;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        InitDaruvivedPieces();
        ResetDaruvived();
        SeedRandom(3);
    }
    void TearDown() override { ResetDaruvived(); }

    static Node& Sit(NodeHarness& h, const std::string& handle, int64_t userId) {
        Node& node = h.Open();
        // These fields are set before GoToState because entering the room reads them: a node
        // without ANSI is turned away.
        node.ansi = 1;
        node.handle = handle;
        node.userId = userId;
        GoToState(node, kStateDaruvived);
        return node;
    }
    // From S to the first tick of play.
    static void Begin(NodeHarness& h, Node& starter) {
        h.Input(starter, "S");
        ASSERT_EQ(Daruvived.brickPhase, kBrickCountdown);
        TickDaruvived();
        // The countdown takes three seconds of the pinned clock, with a tick after each. An ASSERT
        // that fails in this helper returns from the helper only, not from the test.
        for (int i = 0; i < 3; ++i) {
            h.Advance(1000);
            TickDaruvived();
        }
        ASSERT_EQ(Daruvived.brickPhase, kBrickPlaying);
    }
    static bool Shows(const Node& node, const std::string& text) {
        // The whole pending output is searched, so text from an earlier screen can still match.
        return NodeHarness::Pending(node).find(text) != std::string::npos;
    }
    static int64_t Rows(const char* game) {
        return QueryInt("SELECT COUNT(*) FROM scores WHERE game = :g", {{":g", std::string(game)}});
    }
};

TEST_F(BrickGameTest, ASoloGameIsPlayedOutWithDropsAndItsScoreStored) {
    NodeHarness h;
    Node& ann = Sit(h, "Ann", 5);
    EXPECT_EQ(Var(ann, "bkIn"), "room");
    EXPECT_EQ(Var(ann, "quiet"), "1");
    h.Input(ann, "S");
    EXPECT_TRUE(Shows(ann, " DARUVIVED  (on your own: for a high score)"));
    // Keys in the countdown do nothing.
    const int x = Daruvived.wells[0].x;
    h.Input(ann, "LEFT");
    // A space is the hard drop, which would score if the countdown let it through.
    h.Input(ann, " ");
    EXPECT_EQ(Daruvived.wells[0].x, x);
    EXPECT_EQ(Daruvived.wells[0].score, 0);
    TickDaruvived();
    EXPECT_TRUE(Shows(ann, "Get ready... "));
    for (int i = 0; i < 3; ++i) {
        h.Advance(1000);
        TickDaruvived();
    }
    EXPECT_TRUE(Shows(ann, "Go!"));
    // Unsteered pieces pile up in the middle and clear no row. At four cells a piece, a well of
    // 200 cells is full after about 50 drops, so 200 rounds are ample and only stop a broken game
    // from looping for ever. At 5 ms a round the game ends before the first timed fall at 800 ms.
    for (int i = 0; i < 200 && Daruvived.brickPhase == kBrickPlaying; ++i) {
        h.Input(ann, " ");
        h.Advance(5);
        TickDaruvived();
    }
    ASSERT_EQ(Daruvived.brickPhase, kBrickFinished);
    const int64_t score = Daruvived.wells[0].score;
    EXPECT_GT(score, 0);
    EXPECT_TRUE(Shows(ann, "Game over: "));
    EXPECT_TRUE(Shows(ann, std::to_string(score)));
    EXPECT_TRUE(Shows(ann, " points, 0 rows."));
    // The score is stored under the userId given to Sit, 5.
    EXPECT_EQ(QueryInt("SELECT score FROM scores WHERE game = 'daruvived' AND user = 5"), score);
    h.Input(ann, " ");  // keys after the end do nothing
    EXPECT_EQ(Daruvived.wells[0].score, score);
    // The result stays up for a while; the first tick after 4001 ms clears it and puts the caller
    // back in the room.
    h.Advance(4001);
    TickDaruvived();
    EXPECT_EQ(Daruvived.brickPhase, kBrickIdle);
    EXPECT_EQ(Var(ann, "bkIn"), "room");
    EXPECT_TRUE(Shows(ann, "Best scores on your own:"));
}

TEST_F(BrickGameTest, TheOneLeftWinsWhenTheOtherGivesUpAndEachSeesTheOtherInSlotOne) {
    NodeHarness h;
    Node& ann = Sit(h, "Ann", 5);
    Node& bob = Sit(h, "Bob", 6);
    EXPECT_TRUE(Shows(bob, "(node " + std::to_string(ann.number) + ")"));
    Begin(h, ann);
    EXPECT_FALSE(Daruvived.solo);
    // Slot 1 of each screen: frame at column 40, cells at 41..50 from row 2.
    for (Node* n : {&ann, &bob}) {
        // The escape is row, then column: the frame's left side at 40, ten cells, and its right
        // side at 51.
        EXPECT_TRUE(Shows(*n, "\x1b[2;40H")) << n->handle;
        EXPECT_TRUE(Shows(*n, "\x1b[2;51H")) << n->handle;
    }
    EXPECT_EQ(BrickSlot(1, 0), 1);
    EXPECT_EQ(BrickSlot(0, 1), 1);
    // Only seats 0 and 1 are taken, so there is no slot to show.
    EXPECT_EQ(BrickSlot(0, 2), -1);
    // Bob leaves at once, in the middle of the game, but the win is only found by the next tick.
    h.Input(bob, "q");
    EXPECT_EQ(bob.state, kStateDoors);
    EXPECT_EQ(Var(bob, "bkIn"), "");
    TickDaruvived();
    EXPECT_EQ(Daruvived.brickPhase, kBrickFinished);
    EXPECT_TRUE(Shows(ann, "Ann is the last one standing!"));
    EXPECT_EQ(Rows("daruvived-wins"), 1);
    EXPECT_EQ(Rows("daruvived"), 0);  // scores of games with others are not kept
}

TEST_F(BrickGameTest, BothOutInOneTickIsADrawAndAnOutWellTurnsGrey) {
    NodeHarness h;
    Node& ann = Sit(h, "Ann", 5);
    Sit(h, "Bob", 6);
    Begin(h, ann);
    // Square 199 is the bottom right cell. Its stored colour is 11, and ComposeBrickWell shows it
    // as rubble because the well is out.
    Daruvived.wells[0].cells[199] = 11;
    Daruvived.wells[0].playing = false;
    uint8_t cells[kBrickCells];
    ComposeBrickWell(0, cells);
    EXPECT_EQ(cells[199], kRubbleColour);
    // Both wells must be out before the one tick below; a tick in between would find Bob the last
    // one standing.
    Daruvived.wells[1].playing = false;
    TickDaruvived();
    EXPECT_TRUE(Shows(ann, "Everyone's out at once: a draw."));
    EXPECT_EQ(Rows("daruvived-wins"), 0);
}

TEST_F(BrickGameTest, ARedrawSendsOnlyTheCellsThatChanged) {
    NodeHarness h;
    Node& ann = Sit(h, "Ann", 5);
    Begin(h, ann);
    h.Input(ann, "LEFT");
    TickDaruvived();  // the move drawn
    // Output is measured by differences in length, so the pending text must only grow from here to
    // the end of the test.
    const size_t before = NodeHarness::Pending(ann).size();
    RedrawBrickWells(0);
    const size_t still = NodeHarness::Pending(ann).size() - before;
    EXPECT_LT(still, 8u);  // nothing but the attribute reset
    h.Input(ann, "RIGHT");
    TickDaruvived();
    const size_t moved = NodeHarness::Pending(ann).size() - before - still;
    // Two columns of the piece change, each cell a few bytes, plus the side panel.
    EXPECT_GT(moved, 0u);
    EXPECT_LT(moved, 600u);
}

TEST_F(BrickGameTest, TheFifthIsRefusedAndALateComerWaitsForTheNextGame) {
    NodeHarness h;
    Node& ann = Sit(h, "Ann", 5);
    Sit(h, "Bob", 6);
    Sit(h, "Cy", 7);
    Begin(h, ann);
    Node& dee = Sit(h, "Dee", 8);
    EXPECT_TRUE(Shows(dee, "A game is on: you're in the next one."));
    // Dee has the fourth seat, but her well stays out of play until the next game.
    EXPECT_FALSE(Daruvived.wells[3].playing);
    Node& eve = Sit(h, "Eve", 9);
    EXPECT_TRUE(Shows(eve, "Four are playing already: try again in a minute."));
    Node& small = h.Open();
    small.ansi = 0;
    GoToState(small, kStateDaruvived);
    // All four wells are taken by now, yet this caller is told about the terminal.
    EXPECT_TRUE(Shows(small, "Daruvived needs an ANSI terminal 80 by 24 or bigger."));
    // The waiting Dee counts, and neither refused caller has taken a well.
    EXPECT_EQ(CountBrickWells(), 4);
}

TEST_F(BrickGameTest, ACallerWhoseScreenShrankIsUnseatedAfterTheGame) {
    NodeHarness h;
    Node& ann = Sit(h, "Ann", 5);
    Node& bob = Sit(h, "Bob", 6);
    Begin(h, ann);
    // The screen shrinks during play and Bob keeps his seat, even winning when Ann quits. The size
    // matters again when the room returns.
    bob.cols = 60;
    h.Input(ann, "Q");
    TickDaruvived();
    ASSERT_EQ(Daruvived.brickPhase, kBrickFinished);
    h.Advance(4001);
    TickDaruvived();
    EXPECT_EQ(CountBrickWells(), 0);
    EXPECT_EQ(Var(bob, "bkIn"), "");
    EXPECT_EQ(Daruvived.brickPhase, kBrickIdle);
}

TEST_F(BrickGameTest, TheLoopIsWokenForTheNextFallAndCountdownChange) {
    NodeHarness h;
    Node& ann = Sit(h, "Ann", 5);
    EXPECT_GT(DaruvivedNextDueMs(), h.tick + 100000);  // idle: no timer
    h.Input(ann, "S");
    EXPECT_EQ(DaruvivedNextDueMs(), h.tick + 1000);
    // Begin sends a second S; the countdown already running ignores it.
    Begin(h, ann);
    for (BrickWell& w : Daruvived.wells) w.changed = false;
    // The clock hasn't moved since play began, so the first fall is a full interval away: 800 ms
    // at level 0.
    EXPECT_EQ(DaruvivedNextDueMs(), h.tick + 800);
}

}  // namespace

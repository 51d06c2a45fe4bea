// Zazi Rarirav on hand-made arenas: steering and reverses, crashes head-on, by swapping and
// into a trail, the computer's choice on a seeded source, the start places, and the room and
// tick with callers on harness nodes and the clock pinned.
#include "games/gridrunners/gridrunners.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/database.h"
#include "core/random.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

namespace {

// A node number no harness node has: a "caller" that steps but is drawn on by nobody.
constexpr int64_t kNobody = 60;

class GridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetGridRunners();
        for (int y = 0; y < kArenaHeight; ++y)
            for (int x = 0; x < kArenaWidth; ++x)
                Arena.ArenaGrid[y][x] =
                    (x == 0 || y == 0 || x == kArenaWidth - 1 || y == kArenaHeight - 1) ? kArenaWall
                                                                                        : 0;
        Arena.phase = kGridRiding;
    }
    void TearDown() override { ResetGridRunners(); }

    static RiderSeat& Rider(int seat, int x, int y, int dx, int dy, int64_t node = kNobody) {
        RiderSeat& s = Arena.seats[seat];
        s = RiderSeat{};
        s.used = s.riding = true;
        s.node = node;
        s.name = "R" + std::to_string(seat);
        s.colour = RiderColour(seat);
        s.x = x, s.y = y, s.dx = s.wantDx = dx, s.dy = s.wantDy = dy;
        Arena.ArenaGrid[y][x] = static_cast<uint8_t>(seat + 1);
        return s;
    }
    // A caller on a harness node with an 80 by 24 ANSI screen.
    static Node& Caller(NodeHarness& h, const std::string& handle, int64_t userId) {
        Node& node = h.Open();
        node.ansi = 1;
        node.handle = handle;
        node.userId = userId;
        return node;
    }
};

TEST_F(GridTest, AReverseIsIgnoredAndAPerpendicularKeyAfterItTurns) {
    RiderSeat& s = Rider(0, 10, 10, 1, 0);
    s.wantDx = -1;
    StepGridRound();
    EXPECT_TRUE(s.riding);
    EXPECT_EQ(s.x, 11);
    EXPECT_EQ(s.dx, 1);
    EXPECT_EQ(s.wantDx, -1);  // kept until another key
    s.wantDx = 0, s.wantDy = -1;
    StepGridRound();
    EXPECT_EQ(s.x, 11);
    EXPECT_EQ(s.y, 9);
    EXPECT_EQ(Arena.ArenaGrid[9][11], 1);
    EXPECT_EQ(Arena.ArenaGrid[10][11], 1);  // the trail stays
}

TEST_F(GridTest, RidersCrashHeadOnBySwappingAndIntoTrails) {
    struct Case {
        const char* what;
        int ax, ay, adx, bx, by, bdx;
        bool aCrash, bCrash;
    };
    const Case cases[] = {
        {"one cell between them", 10, 10, 1, 12, 10, -1, true, true},
        {"side by side, swapping", 10, 10, 1, 11, 10, -1, true, true},
        {"into the other's trail", 10, 10, 1, 11, 12, -1, true, false},
        {"into the wall", 76, 5, 1, 40, 5, -1, true, false},
    };
    for (const Case& c : cases) {
        SetUp();
        RiderSeat& a = Rider(0, c.ax, c.ay, c.adx, 0);
        RiderSeat& b = Rider(1, c.bx, c.by, c.bdx, 0);
        if (std::string(c.what) == "into the other's trail") Arena.ArenaGrid[10][11] = 2;
        StepGridRound();
        EXPECT_EQ(!a.riding, c.aCrash) << c.what;
        EXPECT_EQ(!b.riding, c.bCrash) << c.what;
        // A crashed rider stays where it was.
        EXPECT_EQ(a.x, c.aCrash ? c.ax : c.ax + c.adx) << c.what;
        EXPECT_EQ(b.x, c.bCrash ? c.bx : c.bx + c.bdx) << c.what;
    }
}

TEST_F(GridTest, ARiderCrashesIntoItsOwnTrail) {
    RiderSeat& s = Rider(2, 10, 10, 0, -1);
    Arena.ArenaGrid[9][10] = 3;  // its own trail just above
    StepGridRound();
    EXPECT_FALSE(s.riding);
}

TEST_F(GridTest, TheComputerAvoidsWallsAndPicksByTheScoreOnASeededSource) {
    // A wall two cells ahead: down (the first perpendicular, 12 free) beats up (3 free).
    RiderSeat& s = Rider(0, 40, 10, 1, 0, 0);
    Arena.ArenaGrid[10][42] = kArenaWall;
    Arena.ArenaGrid[6][40] = kArenaWall;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        SeedRandom(seed);
        SteerComputerRider(0);
        EXPECT_EQ(s.wantDx, 0) << seed;
        EXPECT_EQ(s.wantDy, 1) << seed;
    }
    // In the open it rides on straight but one time in 31, when the draws decide, ties going
    // to the earlier direction; the same seed gives the same draws.
    SetUp();
    RiderSeat& open = Rider(0, 38, 17, 0, -1, 0);  // 12 free every way
    int turns = 0;
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        SeedRandom(seed);
        int wantDx = 0, wantDy = -1;
        if (Random(0, 30) == 0) {
            const int64_t scores[3] = {120 + Random(0, 5), 120 + Random(0, 5), 120 + Random(0, 5)};
            const int dirs[3][2] = {{0, -1}, {1, 0}, {-1, 0}};
            int best = 0;
            for (int i = 1; i < 3; ++i)
                if (scores[i] > scores[best]) best = i;
            wantDx = dirs[best][0], wantDy = dirs[best][1];
            turns += best != 0;
        }
        SeedRandom(seed);
        SteerComputerRider(0);
        EXPECT_EQ(open.wantDx, wantDx) << seed;
        EXPECT_EQ(open.wantDy, wantDy) << seed;
    }
    EXPECT_GT(turns, 0);
}

TEST_F(GridTest, EightRidersStartAtTheEightPlaces) {
    ResetGridRunners();
    for (int i = 0; i < kRiderSeats; ++i) {
        Arena.seats[i].used = true;
        Arena.seats[i].colour = RiderColour(i);
    }
    StartGridRound();
    const int places[8][4] = {{6, 3, 1, 0}, {71, 16, -1, 0}, {30, 17, 0, -1}, {46, 2, 0, 1},
                              {6, 9, 1, 0}, {71, 10, -1, 0}, {26, 17, 0, -1}, {50, 2, 0, 1}};
    for (int i = 0; i < kRiderSeats; ++i) {
        const RiderSeat& s = Arena.seats[i];
        EXPECT_EQ((std::vector<int>{s.x, s.y, s.dx, s.dy}),
                  (std::vector<int>{places[i][0], places[i][1], places[i][2], places[i][3]}))
            << i;
        EXPECT_TRUE(s.riding);
        EXPECT_EQ(Arena.ArenaGrid[s.y][s.x], i + 1);
    }
    EXPECT_EQ(Arena.ArenaGrid[0][30], kArenaWall);
    EXPECT_EQ(Arena.ArenaGrid[19][77], kArenaWall);
    EXPECT_EQ(Arena.phase, kGridCountdown);
    EXPECT_EQ(Arena.roundNumber, 1);
}

class GridRoomTest : public GridTest {
  protected:
    TempDb temp;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        ResetGridRunners();
    }
    static int64_t Wins() { return QueryInt("SELECT COUNT(*) FROM scores WHERE game = 'cycles'"); }
    // The tick at each whole second of the countdown, then into the riding.
    static void CountDown(NodeHarness& h) {
        for (int i = 0; i < 3; ++i) {
            h.Advance(1000);
            TickGridRunners();
        }
    }
};

TEST_F(GridRoomTest, ARoundWithAComputerRiderCountsDownTurnsAndEnds) {
    NodeHarness h;
    Node& ann = Caller(h, "Ann", 5);
    GoToState(ann, kStateGridRunners);
    EXPECT_EQ(Var(ann, "cyIn"), "room");
    EXPECT_EQ(Var(ann, "quiet"), "1");
    h.Input(ann, "s");
    EXPECT_NE(NodeHarness::Pending(ann).find("Two riders at least"), std::string::npos);
    EXPECT_EQ(Arena.phase, kGridIdle);
    h.Input(ann, "b");
    EXPECT_NE(NodeHarness::Pending(ann).find("(computer)"), std::string::npos);
    EXPECT_GT(GridRunnersNextDueMs(), h.tick + 100000);  // no round: no timer
    h.Input(ann, "S");
    ASSERT_EQ(Arena.phase, kGridCountdown);
    EXPECT_EQ(Var(ann, "cyIn"), "game");
    EXPECT_EQ(GridRunnersNextDueMs(), h.tick + 1000);
    TickGridRunners();
    EXPECT_NE(NodeHarness::Pending(ann).find("Get ready... "), std::string::npos);
    // A key pressed during the countdown counts at the first step: up from (6, 3).
    h.Input(ann, "LEFT");  // the reverse: ignored
    h.Input(ann, "UP");
    CountDown(h);
    EXPECT_NE(NodeHarness::Pending(ann).find("GO!"), std::string::npos);
    ASSERT_EQ(Arena.phase, kGridRiding);
    EXPECT_EQ(GridRunnersNextDueMs(), h.tick + 110);  // the loop wakes for the first step
    h.Advance(110);
    TickGridRunners();
    EXPECT_EQ(Arena.seats[0].y, 2);
    EXPECT_EQ(Arena.seats[0].x, 6);
    h.Advance(110);
    TickGridRunners();
    h.Advance(110);
    TickGridRunners();  // into the top wall
    EXPECT_EQ(Arena.phase, kGridFinished);
    EXPECT_NE(NodeHarness::Pending(ann).find("Crashed: "), std::string::npos);
    EXPECT_NE(NodeHarness::Pending(ann).find("Sparky wins round 1!"), std::string::npos);
    EXPECT_EQ(Wins(), 0);  // a computer's win is not stored
    h.Advance(3501);
    TickGridRunners();
    EXPECT_EQ(Arena.phase, kGridIdle);
    EXPECT_EQ(Var(ann, "cyIn"), "room");
}

TEST_F(GridRoomTest, WinsAreStoredForMembersAndTheLastTwoCrashingIsADraw) {
    NodeHarness h;
    Node& ann = Caller(h, "Ann", 5);
    Node& guest = Caller(h, "", 0);
    GoToState(ann, kStateGridRunners);
    GoToState(guest, kStateGridRunners);
    EXPECT_EQ(Arena.seats[1].name, "Guest");
    struct Case {
        int winnerSeat;  // -1: both crash
        int64_t rows;
        const char* line;
    };
    const Case cases[] = {{0, 1, "Ann wins round"},
                          {1, 0, "Guest wins round"},
                          {-1, 0, "Nobody's left: round 3 is a draw."}};
    for (const Case& c : cases) {
        const int64_t before = Wins();
        h.Input(ann, "S");
        ASSERT_EQ(Arena.phase, kGridCountdown);
        CountDown(h);
        // Hand-made ends: the loser faces a wall; with a draw both do.
        for (int i = 0; i < 2; ++i) {
            RiderSeat& s = Arena.seats[i];
            const bool loses = c.winnerSeat != i;
            s.x = 40, s.y = 5 + 5 * i, s.dx = s.wantDx = 1, s.dy = s.wantDy = 0;
            Arena.ArenaGrid[s.y][41] = loses ? kArenaWall : 0;
        }
        h.Advance(110);
        TickGridRunners();
        EXPECT_EQ(Arena.phase, kGridFinished);
        EXPECT_NE(NodeHarness::Pending(ann).find(c.line), std::string::npos) << c.line;
        EXPECT_EQ(Wins() - before, c.rows) << c.line;
        h.Advance(3501);
        TickGridRunners();
        h.Input(guest, "x");  // back in the room: the arena's keys are over
    }
    EXPECT_EQ(QueryText("SELECT name FROM scores WHERE game = 'cycles'"), "Ann");
}

TEST_F(GridRoomTest, SeatsGoWithTheirCallersAndTheNinthIsRefused) {
    NodeHarness h;
    Node& ann = Caller(h, "Ann", 5);
    GoToState(ann, kStateGridRunners);
    for (int i = 0; i < 7; ++i) h.Input(ann, "B");
    EXPECT_EQ(CountRiders(false), 8);
    Node& bob = Caller(h, "Bob", 6);
    GoToState(bob, kStateGridRunners);
    EXPECT_NE(NodeHarness::Pending(bob).find("The grid is full: try again in a minute."),
              std::string::npos);
    Node& small = Caller(h, "Cy", 7);
    small.cols = 79;
    GoToState(small, kStateGridRunners);
    EXPECT_NE(NodeHarness::Pending(small).find("needs an ANSI terminal 80 by 24 or bigger."),
              std::string::npos);
    // The last caller gone (the variable lost with the call): the computer riders go too.
    ann.vars.erase("cyIn");
    TickGridRunners();
    EXPECT_EQ(CountRiders(false), 0);
    EXPECT_EQ(Arena.phase, kGridIdle);
}

TEST_F(GridRoomTest, ACallerWhoseScreenShrankIsUnseatedAfterTheRound) {
    NodeHarness h;
    Node& ann = Caller(h, "Ann", 5);
    Node& bob = Caller(h, "Bob", 6);
    GoToState(ann, kStateGridRunners);
    GoToState(bob, kStateGridRunners);
    h.Input(ann, "S");
    CountDown(h);
    bob.cols = 60;  // a window-size report in the middle of the round
    h.Input(ann, "Q");
    EXPECT_EQ(ann.state, kStateDoors);
    h.Advance(110);
    TickGridRunners();
    ASSERT_EQ(Arena.phase, kGridFinished);  // Bob wins: Ann left
    h.Advance(3501);
    TickGridRunners();
    EXPECT_EQ(CountRiders(false), 0);
    EXPECT_EQ(Var(bob, "cyIn"), "");
    EXPECT_NE(NodeHarness::Pending(bob).find("needs an ANSI terminal"), std::string::npos);
    EXPECT_EQ(Arena.phase, kGridIdle);
}

}  // namespace

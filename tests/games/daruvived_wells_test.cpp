// Daruvived's engine on hand-made wells: turning, kicks, clears and their scores, levels,
// rubble sent and taken in, the bag, spawning and the two drops.
#include "games/daruvived/daruvived_wells.h"

#include <gtest/gtest.h>

#include <set>

#include "core/random.h"
#include "platform/clock.h"

namespace {

constexpr int kI = 0, kO = 1, kT = 2;

class WellsTest : public ::testing::Test {
  protected:
    BrickWell wells[kBrickWellCount];
    void SetUp() override {
        InitDaruvivedPieces();
        SetTestTickMs(50000);
        SeedRandom(7);
        for (BrickWell& w : wells) {
            w.used = true;
            w.playing = true;
            w.next = kT;
        }
    }
    void TearDown() override { SetTestTickMs(-1); }

    static uint8_t& At(BrickWell& w, int x, int y) { return w.cells[y * kBrickCols + x]; }
    // Rows from..19 filled in colour 5 but for column 0.
    static void FillBelow(BrickWell& w, int from) {
        for (int y = from; y < kBrickRows; ++y)
            for (int x = 1; x < kBrickCols; ++x) At(w, x, y) = 5;
    }
    // A standing I piece in column 0 over rows 16..19, ready to lock.
    static void StandingIAtLeft(BrickWell& w) {
        w.piece = kI;
        w.rotation = 1;
        w.x = -2;
        w.y = 16;
    }
    static int Filled(const BrickWell& w, int y) {
        int n = 0;
        for (int x = 0; x < kBrickCols; ++x) n += w.cells[y * kBrickCols + x] != 0;
        return n;
    }
};

TEST_F(WellsTest, QuarterTurnsMoveTheCellsClockwise) {
    struct Case {
        int piece, rotation;
        std::set<std::pair<int, int>> cells;
    };
    const Case cases[] = {
        {kT, 0, {{1, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {kT, 1, {{1, 0}, {1, 1}, {2, 1}, {1, 2}}},  // the point turns right
        {kT, 5, {{1, 0}, {1, 1}, {2, 1}, {1, 2}}},  // taken modulo 4
        {kI, 1, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        {kI, 2, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        {kO, 3, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        std::set<std::pair<int, int>> got;
        for (int i = 0; i < 4; ++i) {
            const BrickCell cell = BrickPieceCell(c.piece, c.rotation, i);
            got.insert({cell.cx, cell.cy});
        }
        EXPECT_EQ(got, c.cells) << "piece " << c.piece << " rotation " << c.rotation;
    }
}

TEST_F(WellsTest, TheStandingIAtTheRightWallTurnsByTheKickAndABlockedTurnDoesNothing) {
    BrickWell& w = wells[0];
    w.piece = kI;
    w.rotation = 1;
    w.x = 7;  // its cells in column 9
    w.y = 5;
    ASSERT_TRUE(TurnBrick(w, 1));
    EXPECT_EQ(w.rotation, 2);
    EXPECT_EQ(w.x, 6);  // kick 0 leaves column 10; -1 fits
    // Walled in on both sides at rows 6 and 7, where either turn lies: rotation and place stay.
    w.rotation = 1;
    w.x = 2;
    for (int y : {6, 7})
        for (int x = 0; x < kBrickCols; ++x)
            if (x != 4) At(w, x, y) = 3;
    EXPECT_FALSE(TurnBrick(w, 1));
    EXPECT_FALSE(TurnBrick(w, 3));
    EXPECT_EQ(w.rotation, 1);
    EXPECT_EQ(w.x, 2);
}

TEST_F(WellsTest, ClearsScoreByTheLevelBeforeTheLockThenRaiseIt) {
    struct Case {
        int64_t rowsBefore;
        int cleared;
        int64_t points, level;
    };
    const Case cases[] = {
        {0, 1, 100, 0}, {0, 2, 300, 0},   {0, 3, 500, 0},
        {0, 4, 800, 0}, {10, 4, 1600, 1}, {8, 2, 300, 1},  // the level rises only afterwards
    };
    for (const Case& c : cases) {
        BrickWell& w = wells[0];
        w = BrickWell{};
        w.used = w.playing = true;
        w.rows = c.rowsBefore;
        w.level = c.rowsBefore / 10;
        FillBelow(w, kBrickRows - c.cleared);
        StandingIAtLeft(w);
        LockBrickPiece(wells, 0, false);
        EXPECT_EQ(w.score, c.points) << c.cleared << " after " << c.rowsBefore;
        EXPECT_EQ(w.rows, c.rowsBefore + c.cleared);
        EXPECT_EQ(w.level, c.level);
        // What is left of the I above the cleared rows has fallen to the bottom.
        for (int y = 0; y < kBrickRows; ++y)
            EXPECT_EQ(Filled(w, y), y >= kBrickRows - (4 - c.cleared) ? 1 : 0) << y;
    }
}

TEST_F(WellsTest, RubbleGoesToTheOtherPlayingWellsByRowsClearedAndNeverInASoloGame) {
    const int64_t sent[5] = {0, 0, 1, 2, 4};
    for (bool solo : {false, true}) {
        for (int cleared = 1; cleared <= 4; ++cleared) {
            for (BrickWell& w : wells) w.pendingRubble = 0;
            wells[3].playing = false;  // out already: gets nothing
            BrickWell& w = wells[0];
            std::fill(std::begin(w.cells), std::end(w.cells), 0);
            FillBelow(w, kBrickRows - cleared);
            StandingIAtLeft(w);
            LockBrickPiece(wells, 0, solo);
            const int64_t want = solo ? 0 : sent[cleared];
            EXPECT_EQ(wells[1].pendingRubble, want) << cleared << (solo ? " solo" : "");
            EXPECT_EQ(wells[2].pendingRubble, want) << cleared;
            EXPECT_EQ(wells[3].pendingRubble, 0);
            EXPECT_EQ(w.pendingRubble, 0);
            wells[3].playing = true;
        }
    }
}

TEST_F(WellsTest, TwoFullRowsApartGoInOneLockAndRowsAboveFall) {
    BrickWell& w = wells[0];
    FillBelow(w, 17);
    At(w, 5, 18) = 0;  // row 18 keeps a hole
    StandingIAtLeft(w);
    LockBrickPiece(wells, 0, false);
    EXPECT_EQ(w.rows, 2);
    EXPECT_EQ(w.score, 300);
    // Row 18 (now 19) with its hole and the I's own cell; row 16's I cell above it.
    EXPECT_EQ(Filled(w, 19), 9);
    EXPECT_EQ(At(w, 5, 19), 0);
    EXPECT_EQ(Filled(w, 18), 1);
    EXPECT_EQ(At(w, 0, 18), BrickPieces[kI].colour);
    EXPECT_EQ(Filled(w, 17), 0);
}

TEST_F(WellsTest, PendingRubbleArrivesAfterTheWellsOwnClear) {
    BrickWell& w = wells[1];
    w.pendingRubble = 2;
    FillBelow(w, 19);
    StandingIAtLeft(w);
    LockBrickPiece(wells, 1, false);
    EXPECT_EQ(w.rows, 1);
    EXPECT_EQ(w.pendingRubble, 0);
    EXPECT_EQ(wells[0].pendingRubble, 0);  // one row sends nothing
    // From the bottom: two rubble rows, then the three cells left of the I.
    for (int y : {18, 19}) {
        EXPECT_EQ(Filled(w, y), 9) << y;
        for (int x = 0; x < kBrickCols; ++x)
            EXPECT_TRUE(At(w, x, y) == 0 || At(w, x, y) == kRubbleColour) << x << "," << y;
    }
    EXPECT_EQ(Filled(w, 17), 1);
    EXPECT_EQ(Filled(w, 16), 1);
    EXPECT_EQ(Filled(w, 15), 1);
    EXPECT_EQ(Filled(w, 14), 0);
    EXPECT_TRUE(w.playing);
}

TEST_F(WellsTest, RubbleRowsHaveOneHoleEachAndPushAFilledTopRowOut) {
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        SeedRandom(seed);
        BrickWell w;
        w.playing = true;
        At(w, 2, 19) = 4;
        AddRubbleRows(w, 4);
        EXPECT_TRUE(w.playing);
        EXPECT_EQ(At(w, 2, 15), 4);  // moved up four rows
        for (int y = 16; y < kBrickRows; ++y) EXPECT_EQ(Filled(w, y), 9) << seed << " " << y;
        EXPECT_TRUE(w.changed);
    }
    BrickWell top;
    top.playing = true;
    At(top, 9, 0) = 4;
    AddRubbleRows(top, 1);
    EXPECT_FALSE(top.playing);
}

TEST_F(WellsTest, EachRunOfSevenDealsFromABagHoldsEveryPieceOnce) {
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        SeedRandom(seed);
        BrickWell w;
        for (int bag = 0; bag < 2; ++bag) {
            std::set<int> dealt;
            for (int i = 0; i < 7; ++i) dealt.insert(DrawFromBag(w));
            EXPECT_EQ(dealt.size(), 7u) << seed;
            EXPECT_TRUE(w.bag.empty());
        }
    }
}

TEST_F(WellsTest, PiecesSpawnAtTheTopAndLockedCellsAboveTheWellAreLost) {
    BrickWell& w = wells[0];
    w.next = kO;
    NextBrickPiece(w);
    EXPECT_EQ(w.piece, kO);
    EXPECT_EQ(w.x, 4);
    EXPECT_EQ(w.y, -1);
    // The square locked half above the well: only its row-0 half stays.
    LockBrickPiece(wells, 0, false);
    EXPECT_EQ(Filled(w, 0), 2);
    EXPECT_EQ(w.y, -2);  // the next piece, blocked at -1 by the square's half
    EXPECT_TRUE(w.playing);
}

TEST_F(WellsTest, APieceThatCannotEnterTheWellPutsItOut) {
    BrickWell& w = wells[0];
    for (int x = 0; x < kBrickCols; ++x)
        if (x != 0) At(w, x, 0) = 6;
    w.next = kT;
    NextBrickPiece(w);
    ASSERT_EQ(w.y, -2);
    ASSERT_TRUE(w.playing);
    DropBrick(wells, 0, false);  // it cannot move: locked wholly above the well
    EXPECT_FALSE(w.playing);
    EXPECT_EQ(w.score, 0);
}

TEST_F(WellsTest, SoftAndHardDrops) {
    BrickWell& w = wells[0];
    w.piece = kO;
    w.x = 4;
    w.y = 18;  // on the floor
    BrickDownARow(wells, 0, false);
    EXPECT_EQ(w.score, 0);
    EXPECT_EQ(At(w, 4, 19), BrickPieces[kO].colour);  // locked at once
    EXPECT_EQ(w.piece, kT);
    w.y = 0;
    w.x = 0;
    SetTestTickMs(60000);
    BrickDownARow(wells, 0, false);
    EXPECT_EQ(w.y, 1);
    EXPECT_EQ(w.score, 1);
    EXPECT_EQ(w.lastFallMs, 60000);
    BrickWell& other = wells[1];
    other.piece = kO;
    other.x = 0;
    other.y = 0;
    DropBrick(wells, 1, false);  // rows 0..1 down to 18..19: 18 rows
    EXPECT_EQ(other.score, 36);
    EXPECT_EQ(At(other, 0, 19), BrickPieces[kO].colour);
}

TEST_F(WellsTest, TheFallQuickensWithTheLevelDownToNinetyMilliseconds) {
    const std::pair<int64_t, int64_t> cases[] = {{0, 800}, {1, 735}, {10, 150}, {11, 90}, {30, 90}};
    for (const auto& [level, ms] : cases) {
        BrickWell w;
        w.level = level;
        EXPECT_EQ(DaruvIvedInterval(w), ms) << level;
    }
}

}  // namespace

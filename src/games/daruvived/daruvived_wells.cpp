// The Daruvived engine of daruvived_wells.h.
#include "games/daruvived/daruvived_wells.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/random.h"
#include "platform/clock.h"

// Keeps the rules of one falling-block well at a time. Moves and turns change the piece only after
// BrickFits has accepted the new place, and a piece that can go no lower ends in LockBrickPiece,
// which writes it into the cells, clears rows, passes rubble on and has NextBrickPiece deal again.
// InitDaruvivedPieces must run first, since every fit and every deal reads BrickPieces. Nothing is
// drawn here: `changed` records that a well differs from before.
BrickPiece BrickPieces[7];

namespace {

// The order matters: bag digits and kSquare index this table. Colours must stay nonzero, because a
// cell holding 0 counts as empty.
constexpr BrickPiece kPieceTable[7] = {
    {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 4, 11},  // I
    {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 2, 14},  // O
    {{{1, 0}, {0, 1}, {1, 1}, {2, 1}}, 3, 13},  // T
    {{{1, 0}, {2, 0}, {0, 1}, {1, 1}}, 3, 10},  // S
    {{{0, 0}, {1, 0}, {1, 1}, {2, 1}}, 3, 12},  // Z
    {{{0, 0}, {0, 1}, {1, 1}, {2, 1}}, 3, 9},   // J
    {{{2, 0}, {0, 1}, {1, 1}, {2, 1}}, 3, 3},   // L
};
// Indexed by rows cleared minus one and multiplied by level + 1: four rows at level 2 give 3 * 800
// = 2400.
constexpr int64_t kLineScores[4] = {100, 300, 500, 800};
constexpr int64_t kRubbleSent[4] = {0, 1, 2, 4};
// Tried in this order and the first that fits wins, so a turn in place is preferred to any shift.
constexpr int kKicks[5] = {0, -1, 1, -2, 2};
constexpr int kSquare = 1;

bool RowFull(const BrickWell& well, int row) {
    for (int x = 0; x < kBrickCols; ++x)
        if (well.cells[row * kBrickCols + x] == 0) return false;
    return true;
}

// Row `row` goes; every row above moves down one and row 0 becomes empty.
void RemoveRow(BrickWell& well, int row) {
    // The ranges overlap, so this has to be memmove. For row 19 it shifts 190 bytes; for row 0 it
    // shifts none and only the clearing below acts.
    std::memmove(well.cells + kBrickCols, well.cells, static_cast<size_t>(row) * kBrickCols);
    std::memset(well.cells, 0, kBrickCols);
}

}  // namespace

void InitDaruvivedPieces() {
    std::copy(std::begin(kPieceTable), std::end(kPieceTable), std::begin(BrickPieces));
}

BrickCell BrickPieceCell(int piece, int rotation, int i) {
    const BrickPiece& p = BrickPieces[piece];
    BrickCell c{p.cells[i][0], p.cells[i][1]};
    // A quarter turn maps (cx, cy) to (box - 1 - cy, cx): the T's (1, 0) in its box of 3 becomes
    // (2, 1). The double remainder also brings a negative rotation into 0..3, so -1 counts as 3.
    for (int r = ((rotation % 4) + 4) % 4; r > 0; --r) c = {p.box - 1 - c.cy, c.cx};
    return c;
}

bool BrickFits(const BrickWell& well, int piece, int rotation, int x, int y) {
    for (int i = 0; i < 4; ++i) {
        const BrickCell c = BrickPieceCell(piece, rotation, i);
        const int col = x + c.cx;
        const int row = y + c.cy;
        if (col < 0 || col >= kBrickCols || row >= kBrickRows) return false;
        // Rows above the top are open, so a piece can enter from there; the sides are checked even
        // up there.
        if (row >= 0 && well.cells[row * kBrickCols + col] != 0) return false;
    }
    return true;
}

bool MoveBrickSideways(BrickWell& well, int dx) {
    if (!BrickFits(well, well.piece, well.rotation, well.x + dx, well.y)) return false;
    well.x += dx;
    well.changed = true;
    return true;
}

bool TurnBrick(BrickWell& well, int turns) {
    const int rotation = (well.rotation + turns) % 4;
    for (int kick : kKicks) {
        if (!BrickFits(well, well.piece, rotation, well.x + kick, well.y)) continue;
        well.rotation = rotation;
        well.x += kick;
        well.changed = true;
        return true;
    }
    return false;
}

void BrickDownARow(BrickWell* wells, int wellIndex, bool solo) {
    BrickWell& well = wells[wellIndex];
    if (!BrickFits(well, well.piece, well.rotation, well.x, well.y + 1)) {
        LockBrickPiece(wells, wellIndex, solo);
        return;
    }
    ++well.y;
    ++well.score;
    well.lastFallMs = TickMs();
    well.changed = true;
}

void DropBrick(BrickWell* wells, int wellIndex, bool solo) {
    BrickWell& well = wells[wellIndex];
    while (BrickFits(well, well.piece, well.rotation, well.x, well.y + 1)) {
        ++well.y;
        well.score += 2;
    }
    LockBrickPiece(wells, wellIndex, solo);
}

void LockBrickPiece(BrickWell* wells, int wellIndex, bool solo) {
    BrickWell& well = wells[wellIndex];
    const uint8_t colour = static_cast<uint8_t>(BrickPieces[well.piece].colour);
    bool entered = false;
    for (int i = 0; i < 4; ++i) {
        const BrickCell c = BrickPieceCell(well.piece, well.rotation, i);
        const int row = well.y + c.cy;
        const int col = well.x + c.cx;
        // Cells still above the top are not stored, so a piece locked half outside leaves only its
        // lower part.
        if (row < 0 || row >= kBrickRows || col < 0 || col >= kBrickCols) continue;
        well.cells[row * kBrickCols + col] = colour;
        entered = true;
    }
    // A new piece always fits two rows up, where nothing is in the way; one that locks there
    // without a single cell inside means the well is full, or it would deal pieces for ever.
    if (!entered) well.playing = false;
    int n = 0;
    // After a removal the row index stays put, because the row above has just moved into it and
    // may be full too.
    for (int row = kBrickRows - 1; row >= 0;) {
        if (RowFull(well, row)) {
            RemoveRow(well, row);
            ++n;
        } else {
            --row;
        }
    }
    if (n > 0) {
        const int k = std::min(n, 4) - 1;
        well.rows += n;
        // Uses the level from before this clear: 9 rows plus 2 more at level 0 score 300, and only
        // then does the level become 1.
        well.score += (well.level + 1) * kLineScores[k];
        well.level = well.rows / 10;
        if (!solo && kRubbleSent[k] > 0) {
            for (int w = 0; w < kBrickWellCount; ++w) {
                // Only queued here: each of these wells takes its rubble in when it next locks a
                // piece, so nothing rises under a piece in mid-fall.
                if (w != wellIndex && wells[w].used && wells[w].playing)
                    wells[w].pendingRubble += kRubbleSent[k];
            }
        }
    }
    // Comes after the row clears and before the deal, so the new piece is tested against the
    // raised stack.
    if (well.pendingRubble > 0) {
        AddRubbleRows(well, well.pendingRubble);
        well.pendingRubble = 0;
    }
    if (well.playing) NextBrickPiece(well);
    well.lastFallMs = TickMs();
    well.changed = true;
}

void AddRubbleRows(BrickWell& well, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        for (int x = 0; x < kBrickCols; ++x)
            if (well.cells[x] != 0) well.playing = false;
        // Everything moves up a row and the old top row is lost, which is why a filled cell there
        // ends the game first.
        std::memmove(well.cells, well.cells + kBrickCols, kBrickCells - kBrickCols);
        uint8_t* bottom = well.cells + (kBrickRows - 1) * kBrickCols;
        std::memset(bottom, kRubbleColour, kBrickCols);
        bottom[Random(0, kBrickCols - 1)] = 0;
    }
    well.changed = true;
}

void NextBrickPiece(BrickWell& well) {
    well.piece = well.next;
    well.next = DrawFromBag(well);
    well.rotation = 0;
    well.x = well.piece == kSquare ? 4 : 3;
    // In rotation 0 no piece reaches below cy 1, so it starts with one line showing in row 0.
    well.y = -1;
    if (!BrickFits(well, well.piece, 0, well.x, well.y)) {
        well.y = -2;
        if (!BrickFits(well, well.piece, 0, well.x, well.y)) well.playing = false;
    }
    well.changed = true;
}

int DrawFromBag(BrickWell& well) {
    if (well.bag.empty()) {
        well.bag = "0123456";
        // A shuffle from the back. Each bag holds every piece once, so the same piece can come
        // twice running only where two bags meet.
        for (int i = 6; i >= 1; --i) std::swap(well.bag[i], well.bag[Random(0, i)]);
    }
    const int piece = well.bag[0] - '0';
    well.bag.erase(0, 1);
    return piece;
}

int64_t DaruvIvedInterval(const BrickWell& well) {
    // Level 10 gives 150 ms; level 11 would give 85 and is held at 90, as are all higher levels.
    return std::max<int64_t>(90, 800 - 65 * well.level);
}

void StartBrickWell(BrickWell& well) {
    std::memset(well.cells, 0, sizeof well.cells);
    well.playing = true;
    well.score = well.rows = well.level = well.pendingRubble = 0;
    well.bag.clear();
    // `next` has to be drawn first, because NextBrickPiece makes it the falling piece and draws
    // another; five digits are then left in the bag.
    well.next = DrawFromBag(well);
    NextBrickPiece(well);
}

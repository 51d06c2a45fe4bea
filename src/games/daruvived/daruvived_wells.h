// Daruvived's engine: the seven pieces, the well record, fitting, moves with wall kicks,
// locking with row clears, scores, levels and rubble, the 7-bag and the fall interval.
// The game (daruvived.h) owns the four wells and its phase and passes them in; moves here
// check only the well itself. Randomness comes from Random (core/random.h), time from TickMs.
#pragma once
#include <cstdint>
#include <string>

constexpr int kBrickWellCount = 4;
constexpr int kBrickCols = 10;
constexpr int kBrickRows = 20;
constexpr int kBrickCells = kBrickCols * kBrickRows;
// The colour rubble cells take (dark grey).
constexpr uint8_t kRubbleColour = 8;

struct BrickPiece {
    int cells[4][2] = {};  // (cx, cy) in rotation 0
    int box = 0;
    int colour = 0;
};
// Filled once by InitDaruvivedPieces: I, O, T, S, Z, J, L.
extern BrickPiece BrickPieces[7];

struct BrickWell {
    bool used = false;
    int64_t node = 0;
    std::string name;
    bool playing = false;
    uint8_t cells[kBrickCells] = {};  // row-major, row 0 at the top; 0 empty, else a colour
    int piece = 0;
    int rotation = 0;
    int x = 0;
    int y = 0;
    int next = 0;
    std::string bag;  // digits of the pieces still to be dealt from the current bag
    int64_t score = 0;
    int64_t rows = 0;
    int64_t level = 0;
    int64_t lastFallMs = 0;
    int64_t pendingRubble = 0;
    bool changed = false;
};

struct BrickCell {
    int cx = 0;
    int cy = 0;
};

void InitDaruvivedPieces();
// Cell i (0..3) of the piece after `rotation` quarter turns clockwise.
BrickCell BrickPieceCell(int piece, int rotation, int i);
bool BrickFits(const BrickWell& well, int piece, int rotation, int x, int y);
// One column left (dx -1) or right (+1) when the piece fits there; true when it moved.
bool MoveBrickSideways(BrickWell& well, int dx);
// A quarter turn clockwise (turns 1) or back (turns 3), trying the kicks 0, -1, +1, -2, +2.
bool TurnBrick(BrickWell& well, int turns);
// Down a row for a point (the fall timer starts again), or locked when it cannot go lower.
void BrickDownARow(BrickWell* wells, int wellIndex, bool solo);
// Down as far as it goes, two points a row, then locked.
void DropBrick(BrickWell* wells, int wellIndex, bool solo);
// Locks the falling piece, clears full rows, scores, sends rubble to the other playing wells
// (not in a solo game), takes in its own pending rubble and deals the next piece.
void LockBrickPiece(BrickWell* wells, int wellIndex, bool solo);
void AddRubbleRows(BrickWell& well, int64_t n);
void NextBrickPiece(BrickWell& well);
int DrawFromBag(BrickWell& well);
int64_t DaruvIvedInterval(const BrickWell& well);
// A well ready for a new game: cells emptied, playing, counters 0, a fresh bag and a piece.
void StartBrickWell(BrickWell& well);

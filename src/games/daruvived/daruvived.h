// Daruvived for the callers: one game for the whole board with up to four wells, its waiting
// room (screen state 55), the main-loop tick, the keys and each caller's screen (own well large,
// the others small beside it, drawn cell by cell against what the caller already sees).
// Invariants: a used well's node carries "bkIn" ("room" or "game"); the tick frees any well
// whose node is gone or lacks it. Only the results in `scores` outlive a game. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "games/daruvived/daruvived_wells.h"

enum DaruvivedPhase : int64_t {
    kBrickIdle = 0,
    kBrickCountdown = 1,
    kBrickPlaying = 2,
    kBrickFinished = 3
};

// What a viewer sees of a well cell that was never drawn (or must be drawn again).
constexpr uint8_t kUnknownCell = 255;

// What a viewer's side panel shows now, so that it is drawn again only when that changes.
struct BrickPanelShown {
    bool valid = false;
    bool playing = false;
    int next = 0;
    int64_t score = 0, rows = 0, level = 0, pendingRubble = 0;
};

struct DaruvivedGame {
    int64_t brickPhase = kBrickIdle;
    int64_t brickPhaseStartMs = 0;
    int64_t brickCountdownShown = 0;
    bool solo = false;
    BrickWell wells[kBrickWellCount];
    // [viewer well][well][cell]: the colour the viewer's caller sees now.
    uint8_t ShownCells[kBrickWellCount][kBrickWellCount][kBrickCells] = {};
    BrickPanelShown panelShown[kBrickWellCount];
};
extern DaruvivedGame Daruvived;
// Back to the start-up state (tests).
void ResetDaruvived();

void ShowDaruvivedRoom(Node& node);
void HandleDaruvivedInput(Node& node, const std::string& key);
void TickDaruvived();
// The tick when the next countdown change, fall or the return to the room falls due; far
// in the future when no game runs.
int64_t DaruvivedNextDueMs();
void StartDaruvivedGame();
void EndDaruvivedGame();
void LeaveDaruvived(Node& node);
int64_t CountBrickWells();
// The node of a used well while its call lasts (not hanging up); null otherwise.
Node* BrickWellNode(const BrickWell& well);

void DrawDaruvivedScreen(Node& node, int viewer);
void RedrawBrickWells(int viewer);
// RedrawBrickWells for every seated viewer, each well composed once for all of them.
void RedrawEveryBrickViewer();
// The 200 colours of a well as they are to be seen (falling piece added, an out well grey).
void ComposeBrickWell(int well, uint8_t out[kBrickCells]);
int BrickSlot(int viewer, int well);
void DrawBrickPanel(Node& node, int well);
void ShowBrickStatus(Node& node, const std::string& text);
void TellBrickPlayers(const std::string& text);

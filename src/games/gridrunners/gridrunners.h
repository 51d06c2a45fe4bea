// Zazi Rarirav: real-time light cycles for up to eight riders on the board's one arena, its
// waiting room (screen state 54), the main-loop tick and the drawing.
// Invariants: a used seat with a node means that node carries "cyIn" ("room" or "game"); the
// tick frees any seat whose node is gone or lacks it, and when no seat with a node is left
// every seat goes (computer riders too) and the phase is Idle. Trails stay on the arena until
// the next round starts. Only the winners' `scores` rows outlive a round. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

enum GridRunnersPhase : int64_t {
    kGridIdle = 0,
    kGridCountdown = 1,
    kGridRiding = 2,
    kGridFinished = 3
};

constexpr int kRiderSeats = 8;
constexpr int kArenaWidth = 78;
constexpr int kArenaHeight = 20;
constexpr uint8_t kArenaWall = 255;

struct RiderSeat {
    bool used = false;
    int64_t node = 0;  // 0: a computer rider
    std::string name;
    int64_t colour = 0;
    int x = 0, y = 0;
    int dx = 0, dy = 0;
    int wantDx = 0, wantDy = 0;
    bool riding = false;
};

struct GridRunnersArena {
    int64_t phase = kGridIdle;
    int64_t phaseStartMs = 0;
    int64_t countdownShown = 0;
    int64_t lastStepMs = 0;
    int64_t roundNumber = 0;
    RiderSeat seats[kRiderSeats];
    // [y][x]: 0 empty, 255 wall, n the trail (head included) of the rider in seat n - 1.
    uint8_t ArenaGrid[kArenaHeight][kArenaWidth] = {};
};
extern GridRunnersArena Arena;
// Back to the start-up state (tests).
void ResetGridRunners();

void ShowGridRunnersRoom(Node& node);
void HandleGridRunnersInput(Node& node, const std::string& key);
void TickGridRunners();
// The tick when the next countdown change, step or the return to the room falls due; far in
// the future while no round runs.
int64_t GridRunnersNextDueMs();
void StartGridRound();
void StepGridRound();
void SteerComputerRider(int seat);
void EndGridRound();
void LeaveGridRunners(Node& node);
int64_t CountRiders(bool ridingOnly);
int64_t CountHumanRiders();
int64_t RiderColour(int seat);
// The name a computer rider in the seat rides under.
const char* ComputerRiderName(int seat);

void DrawArena(Node& node);
void DrawArenaCell(Node& node, int x, int y, int64_t colour, char32_t character);
void ShowRiderStatus(Node& node, const std::string& text);
// The status line to every seated caller.
void TellRiders(const std::string& text);
// The node of a used seat while its call lasts (not hanging up); null for a computer rider
// or a caller who is gone.
Node* SeatNode(const RiderSeat& seat);

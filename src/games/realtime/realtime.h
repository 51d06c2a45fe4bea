// What Zazi Rarirav and Daruvived share: the node of a seat while its call lasts, the refusal
// at the door, the countdown before a round, the status line and the frames' lines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/node.h"

// Nodes[number] while its call lasts (in use, not hanging up); null for 0 (a computer player),
// a number out of range or a caller who is gone.
Node* RealtimeCallerNode(int64_t number);
// The seconds left of the three-second countdown that began at startMs: 3, 2, 1, then 0 (or
// less, for a late look) for the go.
int64_t CountdownSecondsLeft(int64_t startMs, int64_t now);
// The tick at which CountdownSecondsLeft next changes.
int64_t NextCountdownChangeMs(int64_t startMs, int64_t now);
// The game's title bar, the reason and "Press a key" back to the games menu.
void RefuseRealtimeGame(Node& node, std::string_view title, std::string_view text);
// The pipe-coded text on the row from column 1, the rest of the row cleared.
void ShowRealtimeStatus(Node& node, int64_t row, const std::string& text);
void EmitRepeated(Node& node, char32_t c, int n);
// The sides of a frame at columns left and right from firstRow down to footRow - 1, and its
// foot (└─┘) on footRow, in the colour already in force.
void DrawFrameSidesAndFoot(Node& node, int64_t left, int64_t right, int64_t firstRow,
                           int64_t footRow);

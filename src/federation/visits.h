// Visits between linked boards: a caller here plays a game of a directly linked board (keys
// out one "vin" each, the game's output back in "vout"), and a caller of a linked board plays
// here on a visitor node (ConnKind 9, no connection). Both ends can end it with "vend".
// Invariants: a home node is away exactly while its "ol" is set; a visitor node never shows
// the games menu or the main menu (entering either ends the visit); "olDone" is set once a
// visitor node's end has been told, so it is told once. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "federation/orvlink_json.h"

// Set at start-up when the live board network is on.
extern bool BoardNetworkOn;

// The visit table by letter: the game's name ("" for none) and its screen state (0 for none).
std::string GameNameOfLetter(const std::string& letter);
int64_t GameStateOfLetter(const std::string& letter);
// True for the real-time games that need an ANSI terminal of 80x24 or more.
bool GameNeedsAnsi80x24(const std::string& letter);

// "visit", "vin", "vout" and "vend" from an authenticated link.
void HandleVisitMessage(int slot, const std::string& kind, const LinkMessage& message);
// Ends a visit from or to a linked board when the node closes.
void EndVisitOnClose(Node& node);
// Sends a visitor node's output to its home board (24,000 bytes a message, one a call).
void SendVisitorOutput(Node& node);
// Ends the visits whose link went down, and those whose visitor left its game.
void CheckVisits();
// The caller's visit to the board starts: the "visit" message and state 114.
void StartVisit(Node& node, int slot, const std::string& board, const std::string& letter);
// The home side's end of a visit: input back to the screens, the "Back on" line, a key.
void EndVisitAtHome(Node& node, const std::string& why);
// The visitor side's end; tell sends the last output and "vend" with the why first.
void EndVisitorNode(Node& node, const std::string& why, bool tell);
// For GoToState: a visitor node about to enter the games menu or the main menu ends its visit
// there instead; true when it did.
bool VisitorLeavesGame(Node& node, int64_t state);

void ShowVisitAway(Node& node);
void VisitAwayInput(Node& node, const std::string& key);

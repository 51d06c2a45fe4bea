// Receiving a game of chess or draughts from a linked board (the "bgame" event): the copy
// here is found by its network id or made, replaced by what the other board sent, and the
// local player is told. Main thread only.
#pragma once
#include <string>

#include "federation/orvlink_json.h"

// origin is the board the event came from; events for other boards' players are ignored.
void ReceiveNetBoardGame(const std::string& origin, const LinkMessage& event);

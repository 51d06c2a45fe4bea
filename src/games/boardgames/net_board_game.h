// Receiving a game of chess or draughts from a linked board (the "bgame" event): the copy
// here is found by its network id or made, replaced by what the other board sent unless that
// is behind the copy here, and the local player is told. And the open games with a player of
// a board, sent to it again when its link comes up. Main thread only.
#pragma once
#include <string>

#include "federation/orvlink_json.h"

// origin is the board the event came from; events for other boards' players are ignored.
void ReceiveNetBoardGame(const std::string& origin, const LinkMessage& event);
// Every game still in play with a player of that board (ignoring case) goes out whole again as
// its "bgame": what was saved while the link was down reaches it now.
void SendOpenNetGamesOf(const std::string& board);

// What the menus read of the live board network, and the one way to send it an event.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "federation/visits.h"  // BoardNetworkOn

// A board's last who-list: lines of handle "|" doing, and the tick (ms) when it arrived.
struct LinkedWhoList {
    std::string text;
    int64_t arrivedMs = 0;
};
// Keyed by the board's name.
extern std::map<std::string, LinkedWhoList> LinkedWhoLists;

// The names of the boards on the network now, joined by ", "; empty when there are none.
std::string LinkedBoardNames();
// The link slots that are linked and whose peer passed the handshake.
int64_t CountLinkedBoards();
// The rooms shared with linked boards: "," + the lower-case names + ",".
extern std::string SharedRoomList;
// Sends an event of the kind with the given JSON members to every linked board; nothing while
// the network is off.
void BroadcastLinkEvent(const std::string& kind, const std::string& members);

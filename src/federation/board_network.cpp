// The board network while it is not built: nobody heard from.
#include "federation/board_network.h"

std::map<std::string, LinkedWhoList> LinkedWhoLists;

std::string LinkedBoardNames() {
    return {};
}

// No link slots yet: nothing is linked.
int64_t CountLinkedBoards() {
    return 0;
}

std::string SharedRoomList = ",lobby,";

void BroadcastLinkEvent(const std::string&, const std::string&) {}

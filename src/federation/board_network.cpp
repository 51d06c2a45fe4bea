// The board network while it is not built: nobody heard from.
#include "federation/board_network.h"

std::map<std::string, LinkedWhoList> LinkedWhoLists;

std::string LinkedBoardNames() {
    return {};
}

std::string SharedRoomList = ",lobby,";

void BroadcastLinkEvent(const std::string&, const std::string&) {}

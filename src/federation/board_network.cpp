// Stand-in for the live board network: off, with no boards heard.
#include "federation/board_network.h"

std::map<std::string, LinkedWhoList> LinkedWhoLists;

std::string LinkedBoardNames() {
    return {};
}

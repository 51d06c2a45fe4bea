// Stand-ins for the gateway, the page store and the listeners' TLS flag: nothing is known
// until those subsystems offer it, so the menus show no J item, no visited name, no pages
// and no TLS ways in.
#include "accounts/menu_neighbours.h"

bool GatewayBoardsListed() {
    return false;
}
std::string GatewayVisitName(const Node&) {
    return {};
}
int64_t TeletextPageCount() {
    return 0;
}
bool TlsListenersOpen() {
    return false;
}

// What the menus need of the gateway and the page store (stand-ins until those subsystems
// offer it: no J item, no visited name, no pages) and of the listeners (the TLS flag).
#include "accounts/menu_neighbours.h"

#include "terminal/listeners.h"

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
    return TlsListening;
}

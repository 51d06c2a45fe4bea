// The gateway while it is not built: no boards listed, nothing to relay.
#include "files/gateway.h"

void ReadGatewaySettings() {}
void PumpGatewayLinks() {}
bool GatewayBoardsListed() {
    return false;
}
std::string GatewayVisitName(const Node&) {
    return {};
}

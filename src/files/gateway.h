// The gateway to other boards; not built yet, so every call does nothing or finds nothing.
#pragma once
#include <string>

#include "core/node.h"

// Reads [gateway].
void ReadGatewaySettings();
// Relays each node's outgoing call.
void PumpGatewayLinks();
// True when [gateway] lists at least one other board.
bool GatewayBoardsListed();
// The name of the board or door a node in the pass-through state is visiting.
std::string GatewayVisitName(const Node& node);

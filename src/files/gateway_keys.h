// Where a passing-through caller's keys go: the node's gateway call or socket door.
#pragma once
#include <cstdint>

#include "core/node.h"

// Ctrl-] ends the call; any other byte goes to the far end once connected (255 doubled).
void RelayGatewayKey(Node& node, uint8_t byte);

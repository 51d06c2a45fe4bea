// Where a passing-through caller's keys go; no gateway or socket doors yet, so nowhere.
#pragma once
#include <cstdint>

#include "core/node.h"

inline void RelayGatewayKey(Node&, uint8_t) {}

// Where a caller's keys go while visiting a linked board: each byte to the visited board,
// Ctrl-] back home.
#pragma once
#include <cstdint>

#include "core/node.h"

void ForwardVisitKey(Node& node, uint8_t byte);

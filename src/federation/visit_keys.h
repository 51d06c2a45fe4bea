// Where a caller's keys go while visiting a linked board; not built yet, so they go nowhere.
#pragma once
#include <cstdint>

#include "core/node.h"

inline void ForwardVisitKey(Node&, uint8_t) {}

// Where viewdata and Minitel callers' keypad bytes go: every byte of those connection kinds.
#pragma once
#include <cstdint>

#include "core/node.h"
#include "teletext/viewdata.h"

inline void MinitelKeypad(Node&, uint8_t) {}

// Where viewdata and Minitel callers' keypad bytes go: the Minitel keypad is in minitel.h; the
// viewdata one is not built yet, so nowhere.
#pragma once
#include <cstdint>

#include "core/node.h"
#include "teletext/minitel.h"

inline void ViewdataKeypad(Node&, uint8_t) {}

// Where viewdata and Minitel callers' keypad bytes go; not built yet, so nowhere.
#pragma once
#include <cstdint>

#include "core/node.h"

inline void ViewdataKeypad(Node&, uint8_t) {}
inline void MinitelKeypad(Node&, uint8_t) {}

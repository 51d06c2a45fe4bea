// Stand-in until the viewdata and Minitel services land: keypad bytes of those callers go here.
// No-ops for now; the teletext code replaces them with the real keypads.
#pragma once
#include <cstdint>

#include "core/node.h"

inline void ViewdataKeypad(Node&, uint8_t) {}
inline void MinitelKeypad(Node&, uint8_t) {}

// Stand-in until the board links land: keys of a caller visiting a linked board are forwarded
// here. A no-op for now; the federation code replaces it with the real forwarder.
#pragma once
#include <cstdint>

#include "core/node.h"

inline void ForwardVisitKey(Node&, uint8_t) {}

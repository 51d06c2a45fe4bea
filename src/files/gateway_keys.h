// Stand-in until the gateway and socket doors land: keys of a caller in passthrough go to the
// remote end here. A no-op for now; the gateway's owner replaces it with the real relay.
#pragma once
#include <cstdint>

#include "core/node.h"

inline void RelayGatewayKey(Node&, uint8_t) {}

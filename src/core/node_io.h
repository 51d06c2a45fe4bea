// The node step's ways out of the core: sending bytes on a socket connection, closing it, and
// the log line of a node. Each is a function pointer so that the socket layer can plug in at
// start and tests can capture what a node sends and logs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/net.h"

// Bytes accepted by the connection (0 when it takes nothing now), -1 when it is broken.
// The default accepts everything.
extern int64_t (*SendToConnection)(Connection connection, const uint8_t* bytes, size_t count);
// Closes a connection. The default does nothing.
extern void (*CloseConnectionHook)(Connection connection);
// Every log line of the node table and node step goes through here; the default is LogLine.
extern void (*NodeLogHook)(std::string_view text);

// Asked by GoToState for a visitor node (kConnVisitor) before it enters a state; true when the
// hook took the node elsewhere instead (set by the board network, which ends the visit when
// its game is left). Null by default.
struct Node;
extern bool (*VisitorStateHook)(Node& node, int64_t state);

// Back to the defaults (tests).
void ResetNodeIoHooks();

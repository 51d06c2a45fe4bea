// The node step's ways out of the core: sending bytes on a socket connection, closing it, and
// the log line of a node. Each is a function pointer so that the socket layer can plug in at
// start and tests can capture what a node sends and logs. Beside them, what the node table
// calls back in the rest of the board, set once by the wiring (InstallWiring): the flush of a
// node's output and the work of ending a call.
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

// Sends what of the node's waiting output its connection takes now, each kind its own way (the
// socket, WebSocket frames, the SSH channel, a visit's link, a serial port): FlushNodeOutput's
// work. Null until the wiring sets it: output then stays in the buffer.
extern void (*NodeFlushHook)(Node& node);
// Everything the rest of the board does when a call ends (a door stopped, a visit ended, a
// draft kept, the time used stored, the leaving logged and told, the modem and IRC told, the
// drawing canvas freed), run by CloseNode while the node is still in use, before its slot is
// freed. Null until the wiring sets it: CloseNode then only frees the slot.
extern void (*NodeClosingHook)(Node& node);

// Back to the defaults (tests). The wiring's two hooks above are left as they are.
void ResetNodeIoHooks();

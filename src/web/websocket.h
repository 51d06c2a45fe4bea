// WebSocket framing (web terminal, telnet in a WebSocket); not built yet, so both do nothing.
#pragma once
#include "core/node.h"

// Sends waiting node output as WebSocket frames.
void FlushWebSocketOutput(Node& node);
// Sends the close frame on the node's connection.
void SendWebSocketClose(Node& node);

// WebSocket framing for the web terminal and for telnet carried in a WebSocket.
// Stub until its own screens and services land: every function here does nothing yet.
#pragma once
#include "core/node.h"

// Sends waiting node output as WebSocket frames.
void FlushWebSocketOutput(Node& node);
// Sends the close frame on the node's connection.
void SendWebSocketClose(Node& node);

// WebSocket connections: the upgrade of an HTTP connection to a node (the web terminal, or
// telnet carried in frames), the frames read into the node's input and its output wrapped in
// frames. A node keeps at most one output frame partly sent, and builds no new one before it
// is whole; pongs and the close frame go straight onto the connection between frames.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/node.h"

struct HttpConnection;

// Answers 101 and gives the connection to a new node, or answers 503 when none is free.
void UpgradeWebSocket(HttpConnection& http, const std::string& key, const std::string& query,
                      bool telnetMode, const std::string& protocol);
// The Sec-WebSocket-Accept value for the key.
std::string WebSocketAcceptKey(const std::string& key);
void ReadWebSocketFrames(Node& node, const uint8_t* bytes, size_t count);
// Sends waiting node output as WebSocket frames.
void FlushWebSocketOutput(Node& node);
// Sends the close frame on the node's connection.
void SendWebSocketClose(Node& node);
// A frame has been built and not all of it has gone out.
bool WebSocketFramePending(const Node& node);

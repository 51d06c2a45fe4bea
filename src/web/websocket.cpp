// Empty bodies until this part of the server is built.
#include "web/websocket.h"

#include "web/web_server.h"

void UpgradeWebSocket(HttpConnection& http, const std::string&, const std::string&, bool,
                      const std::string&) {
    SendHttpText(http, "503 Service Unavailable", "text/plain", "All nodes are busy.", "");
}
std::string WebSocketAcceptKey(const std::string&) {
    return "";
}
void ReadWebSocketFrames(Node&, const uint8_t*, size_t) {}
void FlushWebSocketOutput(Node&) {}
void SendWebSocketClose(Node&) {}
bool WebSocketFramePending(const Node&) {
    return false;
}

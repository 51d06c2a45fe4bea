// Stub: does nothing until the real code lands.
#include "web/websocket.h"

void FlushWebSocketOutput(Node&) {}
void SendWebSocketClose(Node&) {}

// Empty bodies until this part of the server is built.
#include "web/websocket.h"

void FlushWebSocketOutput(Node&) {}
void SendWebSocketClose(Node&) {}

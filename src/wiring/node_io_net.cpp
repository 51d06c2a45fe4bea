// Binds the node step's output hooks to the socket layer.
#include "core/node_io.h"
#include "platform/net.h"

void InstallSocketNodeIo() {
    SendToConnection = &OfferConnection;
    CloseConnectionHook = &CloseConnection;
}

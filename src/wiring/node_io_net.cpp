// Binds the node step's output hooks to the socket layer.
#include "wiring/node_io_net.h"

#include "core/node_io.h"
#include "platform/net.h"

void InstallSocketNodeIo() {
    SendToConnection = &OfferConnection;
    CloseConnectionHook = &CloseConnection;
}

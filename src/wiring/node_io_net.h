// The node I/O hooks (core/node_io.h) bound to the socket layer (platform/net.h).
#pragma once

// Sets the node step's output hooks to OfferConnection and CloseConnection.
void InstallSocketNodeIo();

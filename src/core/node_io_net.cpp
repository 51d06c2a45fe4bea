// Binds the node step's output hooks to the socket layer. The hooks' header may not exist in
// every build of this tree yet, so the binding is compiled only where it does.
#include "platform/net.h"

#if __has_include("core/node_io.h")
#include "core/node_io.h"
#endif

void InstallSocketNodeIo() {
#if __has_include("core/node_io.h")
    SendToConnection = &SendConnection;
    CloseConnectionHook = &CloseConnection;
#endif
}

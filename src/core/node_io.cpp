// Default node I/O hooks: accept every byte, close nothing, log through LogLine; no flush and
// no closing work until the wiring sets them.
#include "core/node_io.h"

#include "core/log.h"

namespace {
int64_t AcceptAll(Connection, const uint8_t*, size_t count) {
    return static_cast<int64_t>(count);
}
void CloseNothing(Connection) {}
void LogThroughLog(std::string_view text) {
    LogLine(text);
}
}  // namespace

int64_t (*SendToConnection)(Connection, const uint8_t*, size_t) = AcceptAll;
void (*CloseConnectionHook)(Connection) = CloseNothing;
void (*NodeLogHook)(std::string_view) = LogThroughLog;
void (*NodeFlushHook)(Node&) = nullptr;
void (*NodeClosingHook)(Node&) = nullptr;

void ResetNodeIoHooks() {
    SendToConnection = AcceptAll;
    CloseConnectionHook = CloseNothing;
    NodeLogHook = LogThroughLog;
}

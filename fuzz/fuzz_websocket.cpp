// A web-terminal node's WebSocket frames (masking, lengths, fragments, control frames) and the
// keys they carry into the screens.
#include <algorithm>

#include "fuzz_board.h"
#include "web/websocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Node& node = FreshNode(kConnWebTerminal, "web");
    GoToState(node, 1);
    for (size_t at = 0; at < size && node.inUse; at += 256) {
        ReadWebSocketFrames(node, data + at, std::min<size_t>(256, size - at));
        StepNode(node, 1);
    }
    StepNode(node, 3);
    return 0;
}

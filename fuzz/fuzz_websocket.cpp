// A web-terminal node's WebSocket frames (masking, lengths, fragments, control frames) and the
// keys they carry into the screens.
#include "fuzz_board.h"
#include "web/websocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Node& node = FreshNode(kConnWebTerminal, "web");
    GoToState(node, 1);
    FeedNodeInSlices(node, data, size, 256, ReadWebSocketFrames);
    return 0;
}

// Rlogin callers' bytes: the handshake (the two user names and the terminal), the window-size
// control, then keys into the screens.
#include <algorithm>

#include "fuzz_board.h"
#include "terminal/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Node& node = FreshNode(kConnRlogin, "rlogin");
    for (size_t at = 0; at < size && node.inUse; at += 64) {
        ReadRloginBytes(node, data + at, std::min<size_t>(64, size - at));
        StepNode(node, 1);
    }
    StepNode(node, 3);
    return 0;
}

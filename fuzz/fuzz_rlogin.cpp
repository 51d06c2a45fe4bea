// Rlogin callers' bytes: the handshake (the two user names and the terminal), the window-size
// control, then keys into the screens.
#include "fuzz_board.h"
#include "terminal/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Node& node = FreshNode(kConnRlogin, "rlogin");
    FeedNodeInSlices(node, data, size, 64, ReadRloginBytes);
    return 0;
}

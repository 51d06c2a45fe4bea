// Telnet callers' bytes from the welcome on: option negotiation and subnegotiations (NAWS,
// TTYPE), the byte decoder and escape assembler, and whatever screens the keys lead to.
#include "fuzz_board.h"
#include "terminal/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Node& node = FreshNode(kConnTelnet, "telnet");
    GoToState(node, 1);
    FeedNodeInSlices(node, data, size, 64, ParseTelnetBytes);
    return 0;
}

// Telnet callers' bytes from the welcome on: option negotiation and subnegotiations (NAWS,
// TTYPE), the byte decoder and escape assembler, and whatever screens the keys lead to.
#include <algorithm>

#include "fuzz_board.h"
#include "terminal/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Node& node = FreshNode(kConnTelnet, "telnet");
    GoToState(node, 1);
    // In slices, as the intake hands them over between steps.
    for (size_t at = 0; at < size && node.inUse; at += 64) {
        ParseTelnetBytes(node, data + at, std::min<size_t>(64, size - at));
        StepNode(node, 1);
    }
    StepNode(node, 3);
    return 0;
}

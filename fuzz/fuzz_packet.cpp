// Type-2 packets as the tosser reads them out of an inbound file: the header, each packed
// message's fixed fields and its strings, the texts decoded as UTF-8 or CP437.
#include "fidonet/packet.h"
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool set = [] {
        FuzzFidoNode("");
        return true;
    }();
    (void)set;
    ReadPacket(data, size, "fuzz.pkt");
    return 0;
}

// A ZMODEM upload as the receiver takes it: headers in hex, binary and binary-32 forms,
// ZDLE escapes, subpackets with their CRCs, file offsets and aborts.
#include <algorithm>

#include "files/transfers.h"
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Node& node = FreshNode(kConnRaw, "raw");
    node.userId = Board().member;
    node.level = 50;
    node.handle = "Fuzzer";
    StartUpload(node, Board().dir + "upload.bin", kProtocolZmodem);
    // In slices, as the intake hands received bytes over, so the parser's runs of subpacket
    // data are taken as well as its single bytes.
    for (size_t i = 0; i < size && node.transferMode != 0;) {
        const size_t took = TransferBytes(node, data + i, std::min<size_t>(size - i, 509));
        if (took == 0) break;
        i += took;
        node.outLen = node.outSent = 0;
    }
    if (node.transferMode != 0) FinishTransfer(node, false, "The upload was stopped.");
    return 0;
}

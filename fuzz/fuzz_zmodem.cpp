// A ZMODEM upload as the receiver takes it: headers in hex, binary and binary-32 forms,
// ZDLE escapes, subpackets with their CRCs, file offsets and aborts.
#include "files/transfers.h"
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Node& node = FreshNode(kConnRaw, "raw");
    node.userId = Board().member;
    node.level = 50;
    node.handle = "Fuzzer";
    StartUpload(node, Board().dir + "upload.bin", kProtocolZmodem);
    for (size_t i = 0; i < size && node.transferMode != 0; ++i) {
        TransferByte(node, data[i]);
        node.outLen = node.outSent = 0;
    }
    if (node.transferMode != 0) FinishTransfer(node, false, "The upload was stopped.");
    return 0;
}

// An XMODEM, XMODEM-1K or YMODEM upload as the receiver takes it: blocks, checksums and CRCs,
// block numbers, EOT, cancels and the YMODEM header block. The first byte chooses the protocol.
#include "files/transfers.h"
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Node& node = FreshNode(kConnRaw, "raw");
    node.userId = Board().member;
    node.level = 50;
    node.handle = "Fuzzer";
    StartUpload(node, Board().dir + "upload.bin",
                (data[0] & 1) ? kProtocolYmodem : kProtocolXmodem);
    for (size_t i = 1; i < size && node.transferMode != 0; ++i) {
        TransferByte(node, data[i]);
        node.outLen = node.outSent = 0;
    }
    if (node.transferMode != 0) FinishTransfer(node, false, "The upload was stopped.");
    return 0;
}

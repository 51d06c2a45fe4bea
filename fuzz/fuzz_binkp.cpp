// BinkP frames as an answering session reads them: the frame layer, every command, the
// password check and received files, fed in slices with the session pumped between them.
#include <filesystem>

#include "fidonet/binkp.h"
#include "fidonet/fido_settings.h"
#include "fuzz_board.h"
#include "platform/files.h"

namespace {

int64_t Swallow(void*, const uint8_t*, size_t count) {
    return static_cast<int64_t>(count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool set = [] {
        const std::string& dir = Board().dir;
        FuzzFidoNode(dir + "binkp-in/");
        AddFuzzLink(1, dir + "binkp-out/", "Secret");
        return true;
    }();
    (void)set;
    BinkpSession s;
    s.sender = Swallow;
    SendBinkpOpening(s);
    for (size_t at = 0; at < size; at += 97) {
        const size_t n = size - at < 97 ? size - at : 97;
        BinkpInput(s, data + at, n);
        PumpBinkpSession(s);
        FlushBinkpOutput(s);
    }
    BinkpConnectionLost(s);
    FreeBinkpSession(s);
    std::error_code ec;
    std::filesystem::remove_all(FidoSettings.inbound, ec);
    MakeFolders(FidoSettings.inbound);
    return 0;
}

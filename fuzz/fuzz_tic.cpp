// TIC files as the toss reads them from the inbound folder: the lines and keywords, the
// sender and CRC checks, the file name and tag rules, filing and passing on.
#include <filesystem>

#include "core/settings.h"
#include "fidonet/fido_settings.h"
#include "fidonet/tic.h"
#include "fuzz_board.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool set = [] {
        const std::string& dir = Board().dir;
        FuzzFidoNode(dir + "tic-in/");
        BoardSettings.files_dir = dir + "tic-files/";
        for (int node : {1, 2}) AddFuzzLink(node, dir + "tic-out/" + std::to_string(node) + "/");
        return true;
    }();
    (void)set;
    MakeFolders(FidoSettings.inbound);
    WriteWholeFile(FidoSettings.inbound + "a.zip", "file echo data");
    WriteWholeFile(FidoSettings.inbound + "f.tic",
                   std::string(reinterpret_cast<const char*>(data), size));
    ProcessTicFiles();
    std::error_code ec;
    for (const std::string& sub :
         {FidoSettings.inbound, BoardSettings.files_dir, Board().dir + "tic-out/"})
        std::filesystem::remove_all(sub, ec);
    return 0;
}

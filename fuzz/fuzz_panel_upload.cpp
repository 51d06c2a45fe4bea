// The sysop panel's uploads and file rewrites: the bytes as a FILES.BBS that an entry is set in
// and removed from (SetFilesBbsEntry), and as a teletext page upload's body
// (ReceivePageUpload: the PN line, the write and the reload of the pages folder).
#include <vector>

#include "core/settings.h"
#include "files/files_bbs_write.h"
#include "fuzz_board.h"
#include "platform/files.h"
#include "web/sysop/content_uploads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzBoard& board = Board();
    BoardSettings.files_dir = board.dir + "files/";
    BoardSettings.pages_dir = board.dir + "panel-pages/";
    MakeFolders(BoardSettings.files_dir + "area");
    MakeFolders(BoardSettings.pages_dir);
    for (const std::string& name : ListFolder(BoardSettings.pages_dir, "*"))
        DeleteFile(BoardSettings.pages_dir + name);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    WriteWholeFile(BoardSettings.files_dir + "area/FILES.BBS", bytes);
    SetFilesBbsEntry("area", "GAME.ZIP", "A game", false);
    SetFilesBbsEntry("area", "game.zip", "", true);
    WebSession sysop;
    sysop.handle = "Fuzz";
    ReceivePageUpload(sysop, bytes);
    return 0;
}

// The board's packet id and the caller's offline-mail folder.
#include "files/qwk.h"

#include "core/settings.h"
#include "core/text.h"
#include "platform/files.h"

std::string QwkPacketId() {
    std::string id = UpperAscii(BoardSettings.qwk_id);
    if (id.empty()) id = UpperAscii(BoardSettings.name);
    std::string kept;
    for (char c : id) {
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) kept += c;
        if (kept.size() == 8) break;
    }
    return kept.empty() ? "ORVIK" : kept;
}

std::string QwkUserFolder(int64_t userId) {
    return BoardSettings.data_dir + "qwk/u" + std::to_string(userId) + "/";
}

bool MakeQwkUserFolder(int64_t userId) {
    // The packets hold private mail: the folders are the board's own.
    return MakePrivateFolders(BoardSettings.data_dir + "qwk") &&
           MakePrivateFolders(QwkUserFolder(userId));
}

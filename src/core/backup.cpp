// BackupDatabase: VACUUM INTO a temporary name, rename into place, prune the oldest.
#include "core/backup.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {
std::string Failed(const std::string& why) {
    LogLine("backup: it failed (" + why + ")");
    return "";
}

void PruneBackups(const std::string& folder, size_t keep) {
    std::vector<std::string> names = ListFolder(folder, "orvik-*.db");
    // The date in the name sorts them: newest first.
    std::sort(names.rbegin(), names.rend());
    for (size_t i = keep; i < names.size(); ++i) DeleteFile(folder + names[i]);
}
}  // namespace

std::string BackupDatabase() {
    const std::string folder = BoardSettings.backup_folder;
    if (!IsFolder(folder) && (PathExists(folder) || !MakeFolders(folder)))
        return Failed("can't make the folder " + folder);
    // The copies hold every account's password hash: the folder is the owner's alone.
    chmod(folder.c_str(), 0700);
    const std::string path = folder + "orvik-" + LogDateText(NowSeconds()) + ".db";
    const std::string partial = folder + kPartialBackupName;
    if (PathExists(partial)) DeleteFile(partial);
    if (!TryExecSql("VACUUM INTO :f", {{":f", partial}})) {
        const std::string why = LastSqlErrorText();
        DeleteFile(partial);
        return Failed(why);
    }
    chmod(partial.c_str(), 0600);
    if (!RenameFile(partial, path)) {
        DeleteFile(partial);
        return Failed("can't move the copy to " + path);
    }
    LogLine("backup: " + path + " (" + ByteSizeText(FileSize(path)) + ")");
    PruneBackups(folder, static_cast<size_t>(std::max(1, BoardSettings.backup_keep)));
    return path;
}

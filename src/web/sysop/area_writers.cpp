// area.txt rewrites, and the area and screen-folder look-ups.
#include "web/sysop/area_writers.h"

#include <vector>

#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "files/file_areas.h"
#include "platform/files.h"

// Answers which file areas and screen folders there are, and composes and writes area.txt.
// FileAreaExists compares the name with a fresh list from ListFileAreas, so an area just made or
// removed on disk is seen. WriteAreaFile replaces the whole file with what AreaFileText returns,
// so a caller must pass every value that is to stay, not just the changed one.
bool FileAreaExists(const std::string& area) {
    if (area.empty()) return false;
    std::vector<std::string> areas;
    ListFileAreas(areas, -1, 0);
    for (const std::string& name : areas)
        if (name == area) return true;
    return false;
}

std::string ScreenFolder(const std::string& kind) {
    return kind == "bulletins" ? BoardSettings.bulletins_dir : BoardSettings.screens_dir;
}

std::string AreaFileText(const std::string& description, int64_t level, const std::string& group,
                         int64_t uploadLevel, const std::string& uploadGroup) {
    // The description is the first line and the keys follow it, so control characters are taken
    // out to keep it to that one line.
    std::string text = StripControlChars(description) + "\n";
    // Neither the guest level nor 0 gets a line.
    if (level != kLevelGuest && level != 0) text += "level = " + std::to_string(level) + "\n";
    if (!group.empty()) text += "group = " + group + "\n";
    if (uploadLevel != kLevelNewUser)
        text += "upload_level = " + std::to_string(uploadLevel) + "\n";
    if (!uploadGroup.empty()) text += "upload_group = " + uploadGroup + "\n";
    return text;
}

bool WriteAreaFile(const std::string& area, const std::string& description, int64_t level,
                   const std::string& group, int64_t uploadLevel, const std::string& uploadGroup) {
    return ReplaceFileWhole(FileAreaPath(area) + "/area.txt",
                            AreaFileText(description, level, group, uploadLevel, uploadGroup));
}

// File areas: the folders under files_dir and the rights their area.txt gives.
#include "files/file_areas.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/settings.h"
#include "core/text.h"
#include "messages/rights.h"

std::string ReadAreaSetting(const std::string& area, const std::string& key,
                            const std::string& def) {
    std::vector<std::string> lines;
    if (ReadTextLines(BoardSettings.files_dir + area + "/area.txt", lines) < 0) return def;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string line = lines[i];
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (LowerAscii(TrimSpaces(line.substr(0, eq))) == key)
            return TrimSpaces(line.substr(eq + 1));
    }
    return def;
}

bool CanSeeFileArea(const std::string& area, int64_t level, int64_t userId) {
    if (level >= 100) return true;
    return level >= LeadingInteger(ReadAreaSetting(area, "level", "0")) &&
           InGroup(userId, ReadAreaSetting(area, "group", ""));
}

void ListFileAreas(std::vector<std::string>& out, int64_t level, int64_t userId) {
    out.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(BoardSettings.files_dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        out.push_back(name);
    }
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return LowerAscii(a) < LowerAscii(b);
    });
    if (level < 0) return;
    std::erase_if(out, [&](const std::string& a) { return !CanSeeFileArea(a, level, userId); });
}

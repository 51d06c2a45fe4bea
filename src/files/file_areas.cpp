// The file-area model: folders, area.txt settings, FILES.BBS descriptions and access rules.
#include "files/file_areas.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/rights.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

char32_t FoldForOrder(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

// area.txt as lines with CR removed; empty when missing.
std::vector<std::string> AreaTextLines(const std::string& area) {
    std::vector<std::string> lines;
    if (ReadTextLines(FileAreaPath(area) + "/area.txt", lines) < 0) lines.clear();
    for (std::string& l : lines) l.erase(std::remove(l.begin(), l.end(), '\r'), l.end());
    return lines;
}

// FILES.BBS: upper-cased name to description, the later line winning.
std::map<std::string, std::string> ReadFilesBbs(const std::string& area) {
    std::map<std::string, std::string> out;
    std::vector<std::string> lines;
    if (ReadTextLines(FileAreaPath(area) + "/FILES.BBS", lines) < 0) {
        // The name is matched without case on disk too.
        for (const std::string& n : ListFolder(FileAreaPath(area), "*"))
            if (UpperAscii(n) == "FILES.BBS" &&
                ReadTextLines(FileAreaPath(area) + "/" + n, lines) >= 0)
                break;
    }
    for (std::string& l : lines) {
        l.erase(std::remove(l.begin(), l.end(), '\r'), l.end());
        if (l.empty() || l[0] == ';' || l[0] == ' ') continue;
        size_t space = l.find(' ');
        std::string name = l.substr(0, space);
        out[UpperAscii(name)] = space == std::string::npos ? "" : TrimSpaces(l.substr(space + 1));
    }
    return out;
}

bool LevelAtLeast(int64_t level, const std::string& area, const char* key, const char* fallback) {
    return level >= LeadingInteger(ReadAreaSetting(area, key, fallback));
}

}  // namespace

std::string FileAreaPath(const std::string& area) {
    return BoardSettings.files_dir + area;
}

bool FileNameLess(const std::string& a, const std::string& b) {
    std::u32string x = DecodeUtf8(a), y = DecodeUtf8(b);
    size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        char32_t p = FoldForOrder(x[i]), q = FoldForOrder(y[i]);
        if (p != q) return p < q;
    }
    return x.size() < y.size();
}

bool IsHiddenAreaName(const std::string& name) {
    std::string up = UpperAscii(name);
    return name.empty() || name[0] == '.' || up == "FILES.BBS" || up == "AREA.TXT";
}

void ListFileAreas(std::vector<std::string>& out, int64_t level, int64_t userId) {
    out.clear();
    const std::string& root = BoardSettings.files_dir;
    if (root.empty() || !IsFolder(root)) return;
    for (const std::string& name : ListFolder(root, "*")) {
        if (name.empty() || name[0] == '.' || !IsFolder(root + name)) continue;
        if (level < 0 || CanSeeFileArea(name, level, userId)) out.push_back(name);
    }
    std::stable_sort(out.begin(), out.end(), FileNameLess);
}

void ListAreaFiles(const std::string& area, std::vector<FileEntry>& out) {
    out.clear();
    std::string folder = FileAreaPath(area);
    if (area.empty() || !IsFolder(folder)) return;
    std::map<std::string, std::string> descriptions;
    bool readDescriptions = false;
    // Each name folded once for the order, not at every comparison.
    std::vector<std::pair<std::u32string, FileEntry>> keyed;
    for (const std::string& name : ListFolder(folder, "*")) {
        if (IsHiddenAreaName(name)) continue;
        FileFacts facts = StatFile(folder + "/" + name);
        if (!facts.exists || facts.folder) continue;
        if (!readDescriptions) {
            descriptions = ReadFilesBbs(area);
            readDescriptions = true;
        }
        FileEntry e;
        e.name = name;
        e.size = facts.size;
        const int64_t unix = facts.modifiedNanos / 1000000000;
        e.date = unix + LocalOffsetSeconds(unix);
        auto it = descriptions.find(UpperAscii(name));
        if (it != descriptions.end()) e.description = it->second;
        std::u32string key = DecodeUtf8(name);
        for (char32_t& c : key) c = FoldForOrder(c);
        keyed.emplace_back(std::move(key), std::move(e));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.second));
}

int64_t CountAreaFiles(const std::string& area) {
    std::string folder = FileAreaPath(area);
    if (area.empty()) return 0;
    int64_t count = 0;
    std::error_code ec;
    // The entries' types come with the folder listing: no file is looked at on its own.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (IsHiddenAreaName(it->path().filename().string())) continue;
        std::error_code typeError;
        if (!it->exists(typeError) || it->is_directory(typeError)) continue;
        ++count;
    }
    return count;
}

std::string FileAreaDescription(const std::string& area) {
    std::vector<std::string> lines = AreaTextLines(area);
    return lines.empty() ? "" : TrimSpaces(lines[0]);
}

std::string ReadAreaSetting(const std::string& area, const std::string& key,
                            const std::string& fallback) {
    std::vector<std::string> lines = AreaTextLines(area);
    for (size_t i = 1; i < lines.size(); ++i) {
        size_t eq = lines[i].find('=');
        if (eq == std::string::npos) continue;
        if (LowerAscii(TrimSpaces(lines[i].substr(0, eq))) == key)
            return TrimSpaces(lines[i].substr(eq + 1));
    }
    return fallback;
}

bool CanSeeFileArea(const std::string& area, int64_t level, int64_t userId) {
    if (level >= kLevelSysop) return true;
    return LevelAtLeast(level, area, "level", "0") &&
           InGroup(userId, ReadAreaSetting(area, "group", ""));
}

bool CanUploadToArea(const std::string& area, int64_t level, int64_t userId) {
    if (level >= kLevelSysop) return true;
    if (userId == 0) return false;
    return CanSeeFileArea(area, level, userId) && LevelAtLeast(level, area, "upload_level", "20") &&
           InGroup(userId, ReadAreaSetting(area, "upload_group", ""));
}

std::string FindPublicFile(const std::string& area, const std::string& file) {
    std::vector<std::string> areas;
    ListFileAreas(areas, 10, 0);
    if (std::find(areas.begin(), areas.end(), area) == areas.end()) return "";
    std::vector<FileEntry> files;
    ListAreaFiles(area, files);
    for (const FileEntry& e : files)
        if (e.name == file) return FileAreaPath(area) + "/" + file;
    return "";
}

std::string PadFileName(const std::string& name) {
    size_t n = Utf8Length(name);
    return n >= 13 ? name : name + std::string(13 - n, ' ');
}

// The file-area model: folders, area.txt settings, FILES.BBS descriptions and access rules.
#include "files/file_areas.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <unordered_map>

#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/rights.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "terminal/charset.h"
#include "terminal/text_runs.h"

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

bool SameAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Each line of a FILES.BBS as text. A UTF-16 or UTF-32 mark picks the whole file's encoding;
// otherwise each line is taken by FilesBbsLineText, so a CP437 line shows as it was written
// beside UTF-8 ones the board added. False when the file can't be read.
bool ForEachFilesBbsLine(const std::string& path,
                         const std::function<void(std::string_view)>& each) {
    std::string data;
    if (!ReadWholeFile(path, data)) return false;
    if (HasWideTextMark(data)) return ForEachTextLine(path, each);
    std::string_view body = data;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    ForEachLineOf(body, [&each](std::string_view line) {
        if (IsValidUtf8(line))
            each(line);
        else
            each(FilesBbsLineText(line));
    });
    return true;
}

// The folder's FILES.BBS: upper-cased name to description, the later line winning. When there
// is none in capitals the name is matched without case (otherCases: those of the folder).
std::unordered_map<std::string, std::string> ReadFilesBbs(const std::string& folder,
                                                          std::vector<std::string> otherCases) {
    std::unordered_map<std::string, std::string> out;
    const auto take = [&out](std::string_view line) {
        if (line.empty() || line[0] == ';' || line[0] == ' ') return;
        const size_t space = line.find(' ');
        out.insert_or_assign(
            UpperAscii(line.substr(0, space)),
            space == std::string_view::npos ? "" : TrimSpaces(line.substr(space + 1)));
    };
    if (!ForEachFilesBbsLine(folder + "/FILES.BBS", take)) {
        std::sort(otherCases.begin(), otherCases.end());
        for (const std::string& n : otherCases)
            if (ForEachFilesBbsLine(folder + "/" + n, take)) break;
    }
    return out;
}

// The listing's order as bytes: the name with FoldForOrder applied, as UTF-8 (whose byte order
// is the code points' order).
std::string OrderKey(std::string_view name) {
    bool ascii = true;
    for (char ch : name) ascii = ascii && static_cast<uint8_t>(ch) < 0x80;
    if (!ascii) {
        std::u32string key = DecodeUtf8(name);
        for (char32_t& c : key) c = FoldForOrder(c);
        return ToUtf8(key);
    }
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return key;
}

bool LevelAtLeast(int64_t level, const std::string& area, const char* key, const char* fallback) {
    return level >= LeadingInteger(ReadAreaSetting(area, key, fallback));
}

}  // namespace

bool HasWideTextMark(std::string_view bytes) {
    using namespace std::string_view_literals;
    return bytes.starts_with("\xFF\xFE"sv) || bytes.starts_with("\xFE\xFF"sv) ||
           bytes.starts_with("\x00\x00\xFE\xFF"sv);
}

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

std::string FilesBbsLineText(std::string_view line) {
    if (IsValidUtf8(line)) return std::string(line);
    std::string text;
    text.reserve(line.size() * 2);
    for (const char c : line) {
        const auto byte = static_cast<uint8_t>(c);
        AppendUtf8(text, byte < 0x80 ? char32_t(byte) : Cp437ToUnicode(byte));
    }
    return text;
}

bool IsHiddenAreaName(std::string_view name) {
    return name.empty() || name[0] == '.' || SameAsciiNoCase(name, "FILES.BBS") ||
           SameAsciiNoCase(name, "AREA.TXT");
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
    if (!area.empty()) ListFolderFiles(FileAreaPath(area), out);
}

void ListFolderFiles(const std::string& folder, std::vector<FileEntry>& out) {
    out.clear();
    // One pass over the folder: its entries' types say which are folders, and only the rest
    // are looked at (links followed), relative to the open folder.
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    struct Keyed {
        std::string key;
        FileEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(1024);
    std::vector<std::string> filesBbs;
    while (const dirent* d = readdir(dir)) {
        const std::string_view name(d->d_name);
        if (IsHiddenAreaName(name)) {
            if (SameAsciiNoCase(name, "FILES.BBS")) filesBbs.emplace_back(name);
            continue;
        }
        if (d->d_type == DT_DIR) continue;
        struct stat st {};
        if (fstatat(dirfd(dir), d->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
        Keyed k{OrderKey(name), FileEntry{}};
        k.entry.name = name;
        k.entry.size = static_cast<int64_t>(st.st_size);
        const int64_t nanos =
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        const int64_t unix = nanos / 1000000000;
        k.entry.date = unix + LocalOffsetSeconds(unix);
        keyed.push_back(std::move(k));
    }
    closedir(dir);
    if (keyed.empty()) return;
    const auto descriptions = ReadFilesBbs(folder, std::move(filesBbs));
    if (!descriptions.empty()) {
        for (Keyed& k : keyed) {
            auto it = descriptions.find(UpperAscii(k.entry.name));
            if (it != descriptions.end()) k.entry.description = it->second;
        }
    }
    // Sorted as small records holding the key's first eight bytes, so most comparisons touch
    // no string; names that fold alike keep their byte order. (Names hold no zero byte, so
    // zeros after a short key order it first, as the whole keys do.)
    struct Slot {
        uint64_t prefix;
        uint32_t index;
    };
    std::vector<Slot> order(keyed.size());
    for (uint32_t i = 0; i < order.size(); ++i) {
        uint64_t prefix = 0;
        const std::string& key = keyed[i].key;
        for (size_t b = 0; b < 8; ++b)
            prefix = prefix << 8 | (b < key.size() ? static_cast<uint8_t>(key[b]) : 0);
        order[i] = Slot{prefix, i};
    }
    std::sort(order.begin(), order.end(), [&keyed](const Slot& a, const Slot& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const Keyed& x = keyed[a.index];
        const Keyed& y = keyed[b.index];
        const int c = x.key.compare(y.key);
        return c != 0 ? c < 0 : x.entry.name < y.entry.name;
    });
    out.reserve(keyed.size());
    for (const Slot& slot : order) out.push_back(std::move(keyed[slot.index].entry));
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

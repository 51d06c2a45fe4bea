// The ini reader. The one process-wide IniFile holds the normalised lines of the file last
// opened (blank lines dropped, comments kept) with their line numbers in the file, the current
// section (by name, and by header index when reached by walking) and the section and key
// cursors. Sections and keys are found by scanning the lines from the top, so the first of two
// equal keys or sections wins.
#include "core/ini.h"

#include <vector>

#include "core/text.h"
#include "core/utf8.h"
#include "platform/files.h"

namespace {

constexpr int64_t kNone = -1;

enum IniLineKind : int { IniComment = 0, IniSectionHeader = 1, IniKeyLine = 2 };

struct IniFileState {
    std::string path;
    bool open = false;
    std::vector<std::string> lines;
    std::vector<int> lineNumbers;  // each stored line's number in the file, from 1
    std::string sectionName;
    int64_t sectionHeader = kNone;
    int64_t sectionCursor = 0;
    int64_t keyCursor = kNone;
    std::string foundSection, foundKey, foundValue;
    int foundSectionLine = 0, foundKeyLine = 0;
};

IniFileState IniFile;

// One raw line to its stored form; empty when the line is dropped.
std::string NormaliseIniLine(std::string_view raw) {
    size_t b = 0;
    while (b < raw.size() && raw[b] == '\t') ++b;
    while (b < raw.size() && raw[b] == ' ') ++b;
    std::string_view line = raw.substr(b);
    size_t e = line.size();
    while (e > 0 && line[e - 1] == '\t') --e;
    while (e > 0 && line[e - 1] == ' ') --e;
    std::string_view trimmed = line.substr(0, e);
    if (trimmed.empty()) return {};
    if (trimmed[0] == ';') return std::string(trimmed);
    if (trimmed[0] == '[') {
        size_t close = trimmed.find(']');
        if (close != std::string_view::npos) return std::string(line.substr(0, close + 1));
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::string(trimmed) + "=";
    std::string_view name = line.substr(0, eq);
    size_t ne = name.size();
    while (ne > 0 && name[ne - 1] == ' ') --ne;
    while (ne > 0 && name[ne - 1] == '\t') --ne;
    std::string_view value = line.substr(eq + 1);
    size_t vb = 0;
    while (vb < value.size() && value[vb] == ' ') ++vb;
    while (vb < value.size() && value[vb] == '\t') ++vb;
    std::string stored(name.substr(0, ne));
    stored += '=';
    stored += value.substr(vb);
    return stored;
}

// Appends a stored line; the table starts with room for 16 and grows to twice plus 17.
void InsertIniLine(std::string line, int number) {
    auto& lines = IniFile.lines;
    if (lines.capacity() == 0) lines.reserve(16);
    if (lines.size() == lines.capacity()) lines.reserve(lines.size() * 2 + 17);
    lines.push_back(std::move(line));
    IniFile.lineNumbers.push_back(number);
}

IniLineKind ParseIniLine(std::string_view line, std::string_view* name, std::string_view* value) {
    if (!line.empty() && line[0] == ';') return IniComment;
    if (!line.empty() && line[0] == '[') {
        if (name) *name = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string_view{};
        return IniSectionHeader;
    }
    size_t eq = line.find('=');
    if (name) *name = line.substr(0, eq);
    if (value) *value = eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1);
    return IniKeyLine;
}

bool IsHeaderNamed(size_t index, const std::string& lowerName) {
    std::string_view name;
    if (ParseIniLine(IniFile.lines[index], &name, nullptr) != IniSectionHeader) return false;
    return LowerAscii(name) == lowerName;
}

// The range [start, end) of the named section's lines; false when there is no such section.
bool FindIniSection(const std::string& name, size_t& start, size_t& end) {
    const auto& lines = IniFile.lines;
    std::string want = LowerAscii(name);
    if (want.empty()) {
        start = 0;
    } else {
        int64_t header = kNone;
        int64_t current = IniFile.sectionHeader;
        if (current != kNone && static_cast<size_t>(current) < lines.size() &&
            IsHeaderNamed(static_cast<size_t>(current), want)) {
            header = current;
        } else {
            for (size_t i = 0; i < lines.size(); ++i)
                if (IsHeaderNamed(i, want)) {
                    header = static_cast<int64_t>(i);
                    break;
                }
        }
        if (header == kNone) return false;
        start = static_cast<size_t>(header) + 1;
    }
    end = start;
    while (end < lines.size() && ParseIniLine(lines[end], nullptr, nullptr) != IniSectionHeader)
        ++end;
    return true;
}

// The index of the key's line in the current section, or -1.
int64_t FindIniKey(const std::string& key) {
    size_t start = 0, end = 0;
    if (!FindIniSection(IniFile.sectionName, start, end)) return kNone;
    std::string want = LowerAscii(TrimSpaces(key));
    for (size_t i = start; i < end; ++i) {
        std::string_view name;
        if (ParseIniLine(IniFile.lines[i], &name, nullptr) == IniKeyLine &&
            LowerAscii(name) == want)
            return static_cast<int64_t>(i);
    }
    return kNone;
}

void ClearIni() {
    IniFile.lines = {};
    IniFile.lineNumbers = {};
    IniFile.sectionName.clear();
    IniFile.sectionHeader = kNone;
    IniFile.sectionCursor = 0;
    IniFile.keyCursor = kNone;
    IniFile.foundSection.clear();
    IniFile.foundKey.clear();
    IniFile.foundValue.clear();
    IniFile.foundSectionLine = 0;
    IniFile.foundKeyLine = 0;
}

// Bytes of 8-bit text to UTF-8, one code point per byte (ISO 8859-1).
std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// The file's text as UTF-8. A UTF-8 mark means UTF-8; any other mark is skipped and the rest
// taken as 8-bit text. Without a mark this system has no 8-bit code page: text that is valid
// UTF-8 (as Linux editors write it) is kept, anything else is read as ISO 8859-1.
std::string DecodeIniBytes(const std::string& bytes) {
    std::string_view view(bytes);
    if (view.starts_with("\xEF\xBB\xBF")) return CleanUtf8(view.substr(3));
    static const std::string_view kOtherMarks[] = {std::string_view("\xFF\xFE\x00\x00", 4),
                                                   "\xFF\xFE", "\xFE\xFF",
                                                   std::string_view("\x00\x00\xFE\xFF", 4)};
    for (std::string_view mark : kOtherMarks)
        if (view.starts_with(mark)) return Latin1ToUtf8(view.substr(mark.size()));
    std::string clean = CleanUtf8(view);
    if (clean == view) return clean;
    return Latin1ToUtf8(view);
}

}  // namespace

std::string DecodeIniText(const std::string& bytes) {
    return DecodeIniBytes(bytes);
}

bool OpenIni(const std::string& path) {
    CloseIni();
    IniFile.path = path;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    IniFile.open = true;
    std::string text = DecodeIniBytes(bytes);
    size_t begin = 0;
    int number = 1;  // as an editor counts them: CR LF ends one line, not two
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n' && text[i] != '\0') continue;
        std::string stored = NormaliseIniLine(std::string_view(text).substr(begin, i - begin));
        if (!stored.empty()) InsertIniLine(std::move(stored), number);
        if (!(i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')) ++number;
        begin = i + 1;
    }
    return true;
}

bool SelectIniSection(const std::string& name) {
    IniFile.sectionName = name;
    IniFile.sectionHeader = kNone;
    IniFile.keyCursor = kNone;
    size_t start = 0, end = 0;
    return !name.empty() && FindIniSection(name, start, end);
}

void (*IniKeyAskedHook)(const std::string& section, const std::string& key) = nullptr;

std::string IniString(const std::string& key, const std::string& def) {
    if (IniKeyAskedHook) IniKeyAskedHook(IniFile.sectionName, key);
    int64_t index = FindIniKey(key);
    if (index == kNone) return def;
    std::string_view value;
    ParseIniLine(IniFile.lines[static_cast<size_t>(index)], nullptr, &value);
    return TrimSpaces(value);
}

int64_t IniInt(const std::string& key, int64_t def) {
    if (IniKeyAskedHook) IniKeyAskedHook(IniFile.sectionName, key);
    int64_t index = FindIniKey(key);
    if (index == kNone) return def;
    std::string_view value;
    ParseIniLine(IniFile.lines[static_cast<size_t>(index)], nullptr, &value);
    return ParseIniInt(TrimSpaces(value));
}

int IniPort(const std::string& key, int def) {
    const int64_t port = IniInt(key, def);
    return port < 0 || port > 65535 ? 0 : static_cast<int>(port);
}

int64_t ParseIniInt(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    } else if (i < text.size() && text[i] == '+') {
        ++i;
    }
    uint64_t value = 0;  // unsigned, so an absurdly long number wraps instead of overflowing
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    return static_cast<int64_t>(negative ? 0 - value : value);
}

bool RewindIniSections() {
    IniFile.sectionCursor = 0;
    return IniFile.open;
}

bool NextIniSection() {
    if (IniFile.sectionCursor == kNone) return false;
    const auto& lines = IniFile.lines;
    for (size_t i = static_cast<size_t>(IniFile.sectionCursor); i < lines.size(); ++i) {
        std::string_view name;
        if (ParseIniLine(lines[i], &name, nullptr) != IniSectionHeader) continue;
        IniFile.sectionName = std::string(name);
        IniFile.foundSection = IniFile.sectionName;
        IniFile.foundSectionLine = IniFile.lineNumbers[i];
        IniFile.sectionHeader = static_cast<int64_t>(i);
        IniFile.keyCursor = kNone;
        IniFile.sectionCursor = static_cast<int64_t>(i) + 1;
        return true;
    }
    IniFile.sectionCursor = kNone;
    return false;
}

std::string IniSectionName() {
    return IniFile.foundSection;
}

int IniSectionLineNumber() {
    return IniFile.foundSectionLine;
}

bool RewindIniKeys() {
    IniFile.keyCursor = kNone;
    return IniFile.open;
}

bool NextIniKey() {
    size_t start = 0, end = 0;
    if (!FindIniSection(IniFile.sectionName, start, end)) return false;
    size_t pos = start;
    if (IniFile.keyCursor != kNone && static_cast<size_t>(IniFile.keyCursor) + 1 > start)
        pos = static_cast<size_t>(IniFile.keyCursor) + 1;
    for (; pos < end; ++pos) {
        std::string_view name, value;
        if (ParseIniLine(IniFile.lines[pos], &name, &value) != IniKeyLine) continue;
        IniFile.keyCursor = static_cast<int64_t>(pos);
        IniFile.foundKey = std::string(name);
        IniFile.foundValue = TrimSpaces(value);
        IniFile.foundKeyLine = IniFile.lineNumbers[pos];
        return true;
    }
    IniFile.keyCursor = static_cast<int64_t>(end);
    return false;
}

std::string IniKeyName() {
    return IniFile.foundKey;
}
std::string IniKeyValue() {
    return IniFile.foundValue;
}
int IniKeyLineNumber() {
    return IniFile.foundKeyLine;
}

void CloseIni() {
    ClearIni();
    IniFile.open = false;
}

std::string EnsureTrailingSeparator(const std::string& path) {
    if (path.empty() || path.back() == '/' || path.back() == '\\') return path;
    return path + "/";
}

bool WriteDefaultConfig(const std::string& path) {
    const std::string& text = DefaultConfigText();
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    // Link passwords and the network's secret go in here: the owner's only, like the data.
    return WritePrivateFile(path, out);
}

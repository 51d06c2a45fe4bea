// FILES.BBS entries set or removed, the other lines kept byte for byte.
#include "files/files_bbs_write.h"

#include <string_view>
#include <vector>

#include "core/text.h"
#include "files/file_areas.h"
#include "platform/files.h"

namespace {
// The name a FILES.BBS line describes: its first word, surrounding spaces trimmed.
std::string LineName(std::string_view line) {
    const std::string trimmed = TrimSpaces(line);
    return trimmed.substr(0, trimmed.find(' '));
}

// True when the entry line describes the file: its name is the line's first word, or, for a
// name with spaces in it, the line begins with the whole name and a blank.
bool DescribesFile(std::string_view line, const std::string& upperName) {
    if (UpperAscii(LineName(line)) == upperName) return true;
    if (line.size() < upperName.size() || UpperAscii(line.substr(0, upperName.size())) != upperName)
        return false;
    return line.size() == upperName.size() || line[upperName.size()] == ' ' ||
           line[upperName.size()] == '\t';
}

// The description an entry line shows (as the listings read it), cleaned as the panel's
// fields are.
std::string ShownDescription(std::string_view line) {
    const std::string text = FilesBbsLineText(line);
    const size_t space = text.find(' ');
    return space == std::string::npos ? "" : TrimSpaces(StripControlChars(text.substr(space + 1)));
}

// The file's lines without carriage returns. A UTF-16 or UTF-32 file is read through its mark
// and comes back as UTF-8; anything else is kept byte for byte, so a CP437 entry of another
// file survives a rewrite for this one.
std::vector<std::string> ReadFilesBbsLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string data;
    if (!ReadWholeFile(path, data)) return lines;
    if (HasWideTextMark(data)) {
        ReadTextLines(path, lines);
        return lines;
    }
    std::string_view body = data;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    std::string line;
    for (char c : body) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}
}  // namespace

void SetFilesBbsEntry(const std::string& area, const std::string& name,
                      const std::string& description, bool remove) {
    const std::string path = FileAreaPath(area) + "/FILES.BBS";
    const std::string wanted = UpperAscii(name);
    const std::string entry = PadFileName(name) + " " + description;
    std::string out;
    bool met = false, dropping = false;
    for (const std::string& line : ReadFilesBbsLines(path)) {
        const bool continuation = !line.empty() && line[0] == ' ';
        if (continuation) {
            if (!dropping) out += line + "\n";
            continue;
        }
        dropping = false;
        if (line.empty() || !DescribesFile(line, wanted)) {
            out += line + "\n";
            continue;
        }
        if (remove) {
            dropping = true;
        } else if (!met) {
            // A description saved as it was shown keeps the line's own bytes (CP437 ones too).
            out += (ShownDescription(line) == description ? line : entry) + "\n";
        }
        met = true;
    }
    if (!remove && !met) out += entry + "\n";
    ReplaceFileWhole(path, out);
}

// FILES.BBS: one entry line per file name, replaced in place or appended.
#include "files/files_bbs_write.h"

#include <string_view>

#include "core/text.h"
#include "platform/files.h"

namespace {

// True when the entry line (not a continuation, which begins with a space) describes the name:
// it begins with the name, in any case, followed by a space, a tab or nothing.
bool DescribesName(std::string_view line, std::string_view name) {
    if (line.size() < name.size() || line.empty() || line[0] == ' ' || line[0] == ';') return false;
    if (UpperAscii(line.substr(0, name.size())) != UpperAscii(name)) return false;
    return line.size() == name.size() || line[name.size()] == ' ' || line[name.size()] == '\t';
}

}  // namespace

bool PutFilesBbsLine(const std::string& folder, const std::string& name, const std::string& line) {
    const std::string path = folder + "FILES.BBS";
    std::string old;
    if (!ReadWholeFile(path, old) || old.empty()) return AppendToFile(path, line + "\n");
    std::string out;
    bool met = false;
    size_t start = 0;
    while (start < old.size()) {
        size_t end = old.find('\n', start);
        end = end == std::string::npos ? old.size() : end + 1;
        std::string_view whole = std::string_view(old).substr(start, end - start);
        start = end;
        std::string_view text = whole;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        if (!DescribesName(text, name)) {
            out += whole;
            continue;
        }
        // The first line for the name takes the new text, with the file's own line end;
        // any later ones go.
        std::string ending(whole.substr(text.size()));
        if (!met) out += line + (ending.empty() ? "\n" : ending);
        met = true;
    }
    if (!met) {
        if (out.back() != '\n') out += "\n";
        out += line + "\n";
    }
    return ReplaceFileWhole(path, out);
}

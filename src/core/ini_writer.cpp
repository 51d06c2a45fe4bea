// The line-keeping rewrite of one ini key.
#include "core/ini_writer.h"

#include <vector>

#include "core/ini.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/files.h"

namespace {
// A line of only spaces and tabs gives an empty string, so it matches neither "[" nor ";".
std::string WithoutLeadingSpaces(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    return start == std::string::npos ? "" : line.substr(start);
}
}  // namespace

// Walks the lines once and changes at most one place: the first matching key line is replaced
// whole, so its old spacing and anything after the value go. With section "Main", key "port" and
// value "23", the line "  Port=99" under "[main]" becomes "port = 23".
std::string SetIniKeyInText(const std::string& text, const std::string& section,
                            const std::string& key, const std::string& value) {
    std::string lf;
    lf.reserve(text.size());
    // Only a CR directly before an LF is dropped; a lone CR stays part of its line.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    const std::vector<std::string> lines = SplitLines(lf);
    const std::string wantedHeader = "[" + LowerAscii(section) + "]";
    const std::string wantedKey = LowerAscii(key);
    const std::string setting = key + " = " + value;
    std::vector<std::string> out;
    out.reserve(lines.size() + 3);
    // Once done is set, later lines pass through unchanged, even a repeat of the key or of the
    // section.
    bool inSection = false, done = false, found = false;
    for (const std::string& line : lines) {
        const std::string lead = WithoutLeadingSpaces(line);
        if (lead.starts_with("[")) {
            // The section ended without the key, so the setting goes directly above the next
            // header, below any blank lines before it.
            if (inSection && !done) {
                out.push_back(setting);
                done = true;
            }
            inSection = LowerAscii(TrimSpaces(line)) == wantedHeader;
            found = found || inSection;
            out.push_back(line);
            continue;
        }
        if (inSection && !done && !lead.starts_with(";")) {
            // Without "=", eq is npos and substr takes the whole line, so a bare key name matches
            // too.
            const size_t eq = line.find('=');
            if (LowerAscii(TrimSpaces(line.substr(0, eq))) == wantedKey) {
                out.push_back(setting);
                done = true;
                continue;
            }
        }
        out.push_back(line);
    }
    // The file ended inside the section: the key goes after its last line, before the empty
    // piece a final line break leaves, so the file still ends with a line break.
    if (!done && found) out.insert(out.end() - (out.back().empty() ? 1 : 0), setting);
    std::string joined;
    for (size_t i = 0; i < out.size(); ++i) joined += (i ? "\n" : "") + out[i];
    if (!done && !found) joined += "\n[" + section + "]\n" + setting + "\n";
    return joined;
}

bool SetIniKeyAt(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& value) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    const std::string text = DecodeIniText(bytes);
    // Stopping here keeps an empty file from being replaced by one holding just this setting.
    if (text.empty()) return false;
    const std::string lf = SetIniKeyInText(text, section, key, value);
    std::string crlf;
    crlf.reserve(lf.size() + lf.size() / 16);
    // SetIniKeyInText hands back LF line ends, so each gets its CR here.
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // The ini holds link passwords and the network's secret: the new file is the owner's only.
    return ReplaceFileWhole(path, crlf, 0600);
}

bool SetIniKey(const std::string& section, const std::string& key, const std::string& value) {
    return SetIniKeyAt(BoardSettings.iniPath, section, key, value);
}

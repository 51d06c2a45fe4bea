// The shareable file-name rule.
#include "federation/shareable_names.h"

#include "core/text.h"

// Tests names byte by byte against a fixed ASCII set, so accented letters, spaces and path
// separators fail.
bool IsShareableNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool IsShareableFileName(const std::string& name, size_t maxLength) {
    if (name.empty() || name.size() > maxLength || name[0] == '.') return false;
    for (char c : name)
        if (!IsShareableNameChar(c)) return false;
    // Compared in upper case, so "files.bbs" is refused too.
    const std::string up = UpperAscii(name);
    return up != "FILES.BBS" && up != "AREA.TXT";
}

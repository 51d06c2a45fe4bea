// WrittenText: marks the "|CL", "|CR" and "@" of a caller's text so the renderer shows them.
#include "terminal/written_text.h"

#include "core/utf8.h"

namespace {
char32_t Upper(char32_t c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}
}  // namespace

std::string WrittenText(std::string_view text) {
    std::u32string t = DecodeUtf8(text);
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '@') {
            t[i] = kShownAt;
        } else if (t[i] == '|' && i + 2 < t.size() && Upper(t[i + 1]) == 'C' &&
                   (Upper(t[i + 2]) == 'L' || Upper(t[i + 2]) == 'R')) {
            t[i] = kShownBar;
        }
    }
    return ToUtf8(t);
}

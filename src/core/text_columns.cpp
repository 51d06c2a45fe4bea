// List columns for pipe-code text: a name with colour codes or escape sequences in it filled
// or cut by the characters that show, so the next column starts where it should.
#include <string>

#include "core/text.h"
#include "core/utf8.h"

namespace {
constexpr char32_t kEsc = 0x1B;

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

bool IsHex(char32_t c) {
    return IsDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

char32_t Upper(char32_t c) {
    return c >= U'a' && c <= U'z' ? c - 32 : c;
}

// n characters from t[at] that all pass the test.
template <class Test>
bool RunOf(const std::u32string& t, size_t at, size_t n, Test test) {
    if (at + n > t.size()) return false;
    for (size_t k = at; k < at + n; ++k)
        if (!test(t[k])) return false;
    return true;
}

// The length of the code that starts at t[i] as the pipe-code renderer reads it (a "|" code,
// an escape sequence or a control character), or 0 when t[i] shows as a character.
size_t CodeLength(const std::u32string& t, size_t i) {
    const char32_t c = t[i];
    if (c == kEsc) {
        if (i + 1 >= t.size()) return 1;
        if (t[i + 1] != U'[') return 2;
        size_t j = i + 2;
        while (j < t.size() && !(t[j] >= 0x40 && t[j] <= 0x7E)) ++j;
        return (j < t.size() ? j + 1 : j) - i;
    }
    if (c < 0x20 || c == 0x7F) return 1;
    // The renderer takes a "|" as a code only with two characters after it.
    if (c != U'|' || i + 2 >= t.size()) return 0;
    const char32_t a = Upper(t[i + 1]), b = Upper(t[i + 2]);
    if (a == U'~') {
        const size_t semi = t.find(U';', i + 2);
        if (semi != std::u32string::npos) return semi + 1 - i;
    }
    if ((a == U'#' || a == U'!') && RunOf(t, i + 2, 6, IsHex)) return 8;
    if ((a == U'*' || a == U'^') && RunOf(t, i + 2, 3, IsDigit)) return 5;
    if (IsDigit(a) && IsDigit(b)) return 3;
    if (a == U'C' && (b == U'L' || b == U'R')) return 3;
    return 0;
}
}  // namespace

std::string FitShownWidth(std::string_view text, int64_t width) {
    const std::u32string t = DecodeUtf8(text);
    std::u32string out;
    out.reserve(t.size());
    int64_t shown = 0;
    for (size_t i = 0; i < t.size();) {
        if (const size_t code = CodeLength(t, i)) {
            out.append(t, i, code);
            i += code;
            continue;
        }
        if (shown >= width) break;
        out += t[i++];
        ++shown;
    }
    if (shown < width) out.append(static_cast<size_t>(width - shown), U' ');
    return ToUtf8(out);
}

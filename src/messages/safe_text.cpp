// The terminal-safe filter for outside text.
#include "messages/safe_text.h"

#include "core/utf8.h"
#include "terminal/output.h"
#include "terminal/written_text.h"

namespace {
constexpr char32_t kEsc = 0x1B;
constexpr char32_t kBel = 0x07;

bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// A CSI from its "[": answers the index after the sequence, or the index of the first
// character that can't belong to it (that character is then taken as ordinary text).
// sgr is set when the sequence is only digits and ";" ended by "m".
size_t SkipCsi(const std::u32string& t, size_t i, bool& complete, bool& sgr) {
    complete = false;
    sgr = true;
    bool intermediate = false;
    for (; i < t.size(); ++i) {
        const char32_t c = t[i];
        if (c >= 0x30 && c <= 0x3F && !intermediate) {
            if (!((c >= U'0' && c <= U'9') || c == U';')) sgr = false;
        } else if (c >= 0x20 && c <= 0x2F) {
            intermediate = true;
            sgr = false;
        } else if (c >= 0x40 && c <= 0x7E) {
            complete = true;
            if (c != U'm') sgr = false;
            return i + 1;
        } else {
            return i;
        }
    }
    return i;
}

// A control string (OSC, DCS, SOS, PM, APC) from its body: runs to BEL or ESC "\". Answers the
// index after the terminator, or npos when the string never ends.
size_t SkipControlString(const std::u32string& t, size_t i) {
    for (; i < t.size(); ++i) {
        if (t[i] == kBel) return i + 1;
        if (t[i] == kEsc && i + 1 < t.size() && t[i + 1] == U'\\') return i + 2;
    }
    return std::u32string::npos;
}
}  // namespace

std::string SafeTerminalText(std::string_view text) {
    const std::u32string t = DecodeUtf8(text);
    std::u32string out;
    out.reserve(t.size());
    size_t i = 0;
    while (i < t.size()) {
        const char32_t c = t[i];
        if (c != kEsc) {
            if (!IsControl(c) || c == U'\n' || c == U'\t') out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 >= t.size()) break;  // a lone ESC at the end
        const char32_t kind = t[i + 1];
        if (kind == U'[') {
            bool complete = false, sgr = false;
            const size_t end = SkipCsi(t, i + 2, complete, sgr);
            if (complete && sgr) out.append(t, i, end - i);
            i = end;
        } else if (kind == U']' || kind == U'P' || kind == U'X' || kind == U'^' || kind == U'_') {
            const size_t end = SkipControlString(t, i + 2);
            // An unended string loses only its opener: what follows is filtered as text.
            i = end == std::u32string::npos ? i + 2 : end;
        } else {
            // ESC, intermediates, one final character.
            size_t j = i + 1;
            while (j < t.size() && t[j] >= 0x20 && t[j] <= 0x2F) ++j;
            if (j < t.size() && t[j] >= 0x30 && t[j] <= 0x7E) ++j;
            i = j;
        }
    }
    return ToUtf8(out);
}

std::string SafeWrittenText(std::string_view text) {
    return WrittenText(SafeTerminalText(text));
}

std::string WrittenColumn(std::string_view text, int64_t width) {
    return FitShownWidth(SafeWrittenText(text), width);
}

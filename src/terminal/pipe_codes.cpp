// Pipe-code text: colour codes, gradients, clear screen and new line codes, and @MACRO@
// names, rendered into the node's output; plus the stripper that leaves plain text.
#include <cstdlib>
#include <optional>

#include "core/utf8.h"
#include "terminal/colour.h"
#include "terminal/output.h"
#include "terminal/written_text.h"

namespace {

bool IsHex(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
char32_t Upper(char32_t c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

bool SixHexAt(const std::u32string& t, size_t at) {
    if (at + 6 > t.size()) return false;
    for (size_t k = at; k < at + 6; ++k)
        if (!IsHex(t[k])) return false;
    return true;
}
bool ThreeDigitsAt(const std::u32string& t, size_t at) {
    if (at + 3 > t.size()) return false;
    return IsDigit(t[at]) && IsDigit(t[at + 1]) && IsDigit(t[at + 2]);
}
uint32_t HexValue(const std::u32string& t, size_t at, size_t count) {
    uint32_t v = 0;
    for (size_t k = at; k < at + count; ++k) {
        char32_t c = Upper(t[k]);
        v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return v;
}
int64_t DecimalValue(const std::u32string& t, size_t at, size_t count) {
    int64_t v = 0;
    for (size_t k = at; k < at + count; ++k) v = v * 10 + (t[k] - '0');
    return v;
}

// Lower-case letters: ASCII and Latin-1, enough to tell a macro name from ordinary text.
bool IsLowerLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}

bool IsMacroName(const std::u32string& name) {
    if (name.empty() || name.size() > 10) return false;
    for (char32_t c : name)
        if (c == ' ' || IsLowerLetter(c)) return false;
    return true;
}

struct Gradient {
    uint32_t stops[16];
    int64_t count = 0;
    int64_t first = 0, width = 0, counter = 0;
    std::optional<uint32_t> lastSent;
    bool active = false;
};

std::u32string Trim(std::u32string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return std::u32string(s.substr(a, b - a));
}

// Reads "|~stops;" at t[at] (the "|") whose ";" is at semi, and measures the rest of the line.
void StartGradient(Gradient& g, const std::u32string& t, size_t at, size_t semi) {
    g = Gradient{};
    std::u32string_view fields(t.data() + at + 2, semi - at - 2);
    while (g.count < 16) {
        size_t comma = fields.find(U',');
        std::u32string field = Trim(fields.substr(0, comma));
        if (field.size() == 6 && SixHexAt(field, 0)) g.stops[g.count++] = HexValue(field, 0, 6);
        if (comma == std::u32string_view::npos) break;
        fields.remove_prefix(comma + 1);
    }
    int64_t index = 0, first = -1, last = -1;
    for (size_t k = semi + 1; k < t.size() && t[k] != '\n' && t[k] != '\r';) {
        if (t[k] == '|' && k + 2 < t.size()) {
            k += 3;  // any code counts as three characters and is not measured
            continue;
        }
        if (t[k] != ' ') {
            if (first < 0) first = index;
            last = index;
        }
        ++index;
        ++k;
    }
    g.first = first < 0 ? 0 : first;
    g.width = first < 0 ? 0 : last - first + 1;
    g.active = g.count > 0;
}

void ColourGradientChar(Node& node, Gradient& g, char32_t c) {
    if (c != ' ') {
        uint32_t rgb = GradientColourAt(g.stops, g.count, g.counter - g.first, g.width);
        switch (EffectiveColourMode(node)) {
            case kColour16:
                rgb = CgaPalette[NearestPaletteColour(rgb, false)];
                break;
            case kColour256:
                rgb = Xterm256ToRgb(RgbTo256(rgb));
                break;
            default:
                break;
        }
        if (!g.lastSent || *g.lastSent != rgb) {
            SetTrueColour(node, rgb, false);
            g.lastSent = rgb;
        }
    }
    ++g.counter;
}

// Tries the pipe code at t[i] (a "|" with at least two characters after it). Returns the
// number of characters it consumed, or 0 when it is not a code.
size_t TryPipeCode(Node& node, const std::u32string& t, size_t i, int64_t& fg, int64_t& bg,
                   Gradient& g) {
    char32_t a = Upper(t[i + 1]), b = Upper(t[i + 2]);
    if (a == '~') {
        size_t semi = t.find(U';', i + 2);
        if (semi != std::u32string::npos) {
            StartGradient(g, t, i, semi);
            return semi + 1 - i;
        }
    }
    if ((a == '#' || a == '!') && SixHexAt(t, i + 2)) {
        SetTrueColour(node, HexValue(t, i + 2, 6), a == '!');
        return 8;
    }
    if ((a == '*' || a == '^') && ThreeDigitsAt(t, i + 2)) {
        Set256Colour(node, DecimalValue(t, i + 2, 3), a == '^');
        return 5;
    }
    if (IsDigit(a) && IsDigit(b)) {
        int64_t n = DecimalValue(t, i + 1, 2);
        if (n <= 15) {
            fg = n;
            SetColour(node, fg, bg);
        } else if (n <= 23) {
            bg = n - 16;
            SetColour(node, fg, bg);
        }
        return 3;
    }
    if (a == 'C' && b == 'L') {
        ClearScreen(node);
        return 3;
    }
    if (a == 'C' && b == 'R') {
        SendNewLine(node);
        return 3;
    }
    return 0;
}

}  // namespace

bool IsSixHexDigits(std::string_view text) {
    if (text.size() != 6) return false;
    for (char c : text)
        if (!IsHex(static_cast<unsigned char>(c))) return false;
    return true;
}

bool IsDecimalDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(static_cast<unsigned char>(c))) return false;
    return true;
}

void RenderPipeText(Node& node, std::string_view text) {
    const std::u32string t = DecodeUtf8(text);
    int64_t fg = 7, bg = 0;  // pipe colours start afresh with every call
    Gradient g;
    size_t i = 0;
    while (i < t.size()) {
        char32_t c = t[i];
        if (c == '|' && i + 2 < t.size()) {
            if (size_t used = TryPipeCode(node, t, i, fg, bg, g)) {
                i += used;
                continue;
            }
        } else if (c == '@') {
            size_t close = t.find(U'@', i + 1);
            if (close != std::u32string::npos) {
                std::u32string name = t.substr(i + 1, close - i - 1);
                if (IsMacroName(name)) {
                    EmitText(node, ExpandMacro(node, ToUtf8(name)));
                    i = close + 1;
                    continue;
                }
            }
        }
        if (c == '\n') {
            SendNewLine(node);
            g.active = false;
        } else if (c != '\r') {
            if (c == kShownBar) c = '|';
            if (c == kShownAt) c = '@';
            if (g.active) ColourGradientChar(node, g, c);
            EmitChar(node, c);
        }
        ++i;
    }
}

void PrintLine(Node& node, std::string_view text) {
    RenderPipeText(node, text);
    SendNewLine(node);
}

std::string StripColourCodes(std::string_view text) {
    const std::u32string t = DecodeUtf8(text);
    std::u32string out;
    size_t i = 0;
    while (i < t.size()) {
        char32_t c = t[i];
        if (c == 0x1B) {
            ++i;
            if (i < t.size() && t[i] == '[') ++i;
            while (i < t.size()) {
                char32_t k = t[i++];
                if ((k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z')) break;
            }
            continue;
        }
        if (c == '|' && i + 1 < t.size()) {
            char32_t a = t[i + 1];
            if (i + 2 < t.size() &&
                ((IsDigit(a) && IsDigit(t[i + 2])) || (a == 'C' && t[i + 2] == 'L'))) {
                i += 3;
                continue;
            }
            if ((a == '#' || a == '!') && SixHexAt(t, i + 2)) {
                i += 8;
                continue;
            }
            if ((a == '*' || a == '^') && ThreeDigitsAt(t, i + 2)) {
                i += 5;
                continue;
            }
            if (a == '~') {
                size_t semi = t.find(U';', i + 2);
                if (semi != std::u32string::npos) {
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return ToUtf8(out);
}

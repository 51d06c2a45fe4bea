// Pipe-code text: colour codes, gradients, clear screen and new line codes, and @MACRO@
// names, rendered into the node's output; plus the stripper that leaves plain text.
// Rendering walks the UTF-8 bytes: codes and macro marks are ASCII, and the text between them
// goes out as whole runs.
#include <cstdlib>
#include <optional>

#include "core/utf8.h"
#include "terminal/colour.h"
#include "terminal/output.h"
#include "terminal/pipe_render.h"
#include "terminal/text_runs.h"
#include "terminal/written_text.h"

namespace {

template <class C>
bool IsHex(C c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
template <class C>
bool IsDigit(C c) {
    return c >= '0' && c <= '9';
}
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

template <class S>
bool SixHexAt(const S& t, size_t at) {
    if (at + 6 > t.size()) return false;
    for (size_t k = at; k < at + 6; ++k)
        if (!IsHex(t[k])) return false;
    return true;
}
template <class S>
bool ThreeDigitsAt(const S& t, size_t at) {
    if (at + 3 > t.size()) return false;
    return IsDigit(t[at]) && IsDigit(t[at + 1]) && IsDigit(t[at + 2]);
}
uint32_t HexValue(std::string_view t, size_t at, size_t count) {
    uint32_t v = 0;
    for (size_t k = at; k < at + count; ++k) {
        char c = Upper(t[k]);
        v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return v;
}
int64_t DecimalValue(std::string_view t, size_t at, size_t count) {
    int64_t v = 0;
    for (size_t k = at; k < at + count; ++k) v = v * 10 + (t[k] - '0');
    return v;
}

// The byte after the character that starts at t[at].
size_t After(std::string_view t, size_t at) {
    NextCodePoint(t, at);
    return at;
}
// True when at least two characters follow the one at t[at].
bool TwoCharsAfter(std::string_view t, size_t at) {
    return at + 1 < t.size() && After(t, at + 1) < t.size();
}

// Lower-case letters: ASCII and Latin-1, enough to tell a macro name from ordinary text.
bool IsLowerLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}

bool IsMacroName(std::string_view name) {
    size_t chars = 0;
    for (size_t k = 0; k < name.size();) {
        char32_t c = NextCodePoint(name, k);
        if (c == ' ' || IsLowerLetter(c) || ++chars > 10) return false;
    }
    return chars > 0;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Reads "|~stops;" at t[at] (the "|") whose ";" is at semi, and measures the rest of the line.
void StartGradient(PipeGradient& g, std::string_view t, size_t at, size_t semi) {
    g = PipeGradient{};
    std::string_view fields = t.substr(at + 2, semi - at - 2);
    while (g.count < 16) {
        size_t comma = fields.find(',');
        std::string_view field = Trim(fields.substr(0, comma));
        if (field.size() == 6 && SixHexAt(field, 0)) g.stops[g.count++] = HexValue(field, 0, 6);
        if (comma == std::string_view::npos) break;
        fields.remove_prefix(comma + 1);
    }
    int64_t index = 0, first = -1, last = -1;
    for (size_t k = semi + 1; k < t.size() && t[k] != '\n' && t[k] != '\r';) {
        if (t[k] == '|' && TwoCharsAfter(t, k)) {
            k = After(t, After(t, k + 1));  // any code counts as three characters, unmeasured
            continue;
        }
        if (t[k] != ' ') {
            if (first < 0) first = index;
            last = index;
        }
        ++index;
        k = After(t, k);
    }
    g.first = first < 0 ? 0 : first;
    g.width = first < 0 ? 0 : last - first + 1;
    g.active = g.count > 0;
}

void ColourGradientChar(Node& node, PipeGradient& g, char32_t c) {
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

// Does what the pipe code at t[i] says (a "|" with at least two characters after it).
// Returns the number of bytes it consumed, or 0 when it is not a code.
size_t TryPipeCode(Node& node, std::string_view t, size_t i, PipeRenderState& st) {
    const size_t used = PipeCodeLength(t, i);
    if (used == 0) return 0;
    const char a = Upper(t[i + 1]), b = Upper(t[i + 2]);
    if (a == '~') {
        StartGradient(st.gradient, t, i, i + used - 1);
    } else if (a == '#' || a == '!') {
        SetTrueColour(node, HexValue(t, i + 2, 6), a == '!');
    } else if (a == '*' || a == '^') {
        Set256Colour(node, DecimalValue(t, i + 2, 3), a == '^');
    } else if (IsDigit(a)) {
        int64_t n = DecimalValue(t, i + 1, 2);
        if (n <= 15) {
            st.fg = n;
            SetColour(node, st.fg, st.bg);
        } else if (n <= 23) {
            st.bg = n - 16;
            SetColour(node, st.fg, st.bg);
        }
    } else if (b == 'L') {
        ClearScreen(node);
    } else {
        SendNewLine(node);
    }
    return used;
}

// 0xEE leads the private-use marks of a caller's text (terminal/written_text.h).
bool EndsPlainRun(char c) {
    return c == '|' || c == '@' || c == '\n' || c == '\r' || c == '\xEE';
}

// '|' or '@' when the text holds the mark of a caller's shown "|" or "@" at i; 0 otherwise.
char ShownMark(std::string_view t, size_t i) {
    if (i + 3 > t.size() || t[i] != '\xEE') return 0;
    std::string mark;
    for (char32_t c : {kShownBar, kShownAt}) {
        mark.clear();
        AppendUtf8(mark, c);
        if (t.compare(i, 3, mark) == 0) return c == kShownBar ? '|' : '@';
    }
    return 0;
}

}  // namespace

bool IsSixHexDigits(std::string_view text) {
    return text.size() == 6 && SixHexAt(text, 0);
}

bool IsDecimalDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

bool RenderPipeRun(Node& node, std::string_view t, PipeRenderState& st, size_t budget) {
    const int64_t startPending = PendingOutput(node);
    std::string run;
    // Valid UTF-8 goes to UTF-8 terminals of the PC families as it is. The family and charset
    // stay as they are for the whole call (no code changes them).
    const bool asIs = (node.family == kFamilyAnsi || node.family == kFamilyAvatar) &&
                      node.charset == kCharsetUtf8;
    size_t& i = st.pos;
    while (i < t.size()) {
        if (budget && static_cast<size_t>(PendingOutput(node) - startPending) >= budget)
            return false;
        const char c = t[i];
        if (c == '|' && TwoCharsAfter(t, i)) {
            if (size_t used = TryPipeCode(node, t, i, st)) {
                i += used;
                continue;
            }
        } else if (c == '@') {
            size_t close = t.find('@', i + 1);
            if (close != std::string_view::npos) {
                std::string_view name = t.substr(i + 1, close - i - 1);
                if (IsMacroName(name)) {
                    EmitText(node, ExpandMacro(node, std::string(name)));
                    i = close + 1;
                    continue;
                }
            }
        }
        if (c == '\n') {
            SendNewLine(node);
            st.gradient.active = false;
            ++i;
        } else if (c == '\r') {
            ++i;
        } else if (const char mark = ShownMark(t, i)) {
            // A caller's "|" or "@" that must not open a code: shown as itself.
            if (st.gradient.active)
                ColourGradientChar(node, st.gradient, static_cast<char32_t>(mark));
            EmitChar(node, static_cast<char32_t>(mark));
            i += 3;
        } else if (st.gradient.active) {
            char32_t cp = NextCodePoint(t, i);
            ColourGradientChar(node, st.gradient, cp);
            EmitChar(node, cp);
        } else {
            // This character (maybe a "|" or "@" that opened nothing) and the plain text after it.
            size_t start = i;
            i = After(t, i);
            while (i < t.size() && !EndsPlainRun(t[i])) ++i;
            if (asIs) {
                PushRun(node, t.data() + start, i - start);
            } else {
                run.clear();
                AppendTextBytes(node, t.substr(start, i - start), run);
                PushRun(node, run.data(), run.size());
            }
        }
    }
    return true;
}

void RenderPipeText(Node& node, std::string_view text) {
    PipeRenderState st;  // pipe colours start afresh with every call
    if (IsValidUtf8(text)) {
        RenderPipeRun(node, text, st, 0);
    } else {
        const std::string clean = CleanUtf8(text);
        RenderPipeRun(node, clean, st, 0);
    }
}

void PrintLine(Node& node, std::string_view text) {
    RenderPipeText(node, text);
    SendNewLine(node);
}

size_t PipeCodeLength(std::string_view t, size_t i) {
    if (i >= t.size() || t[i] != '|' || !TwoCharsAfter(t, i)) return 0;
    const char a = Upper(t[i + 1]), b = Upper(t[i + 2]);
    if (a == '~') {
        const size_t semi = t.find(';', i + 2);
        if (semi != std::string_view::npos) return semi + 1 - i;
    }
    if ((a == '#' || a == '!') && SixHexAt(t, i + 2)) return 8;
    if ((a == '*' || a == '^') && ThreeDigitsAt(t, i + 2)) return 5;
    if (IsDigit(a) && IsDigit(b)) return 3;
    if (a == 'C' && (b == 'L' || b == 'R')) return 3;
    return 0;
}

std::string FitShownWidth(std::string_view text, int64_t width) {
    std::string out;
    out.reserve(text.size());
    int64_t shown = 0;
    for (size_t i = 0; i < text.size();) {
        // What takes no room: a pipe code, an escape sequence (ESC "[" up to its final byte, or
        // ESC and one character), a control character.
        size_t code = PipeCodeLength(text, i);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1B) {
            size_t j = i + 1;
            if (j < text.size() && text[j] == '[') {
                ++j;
                while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7E)) ++j;
                if (j < text.size()) ++j;
            } else if (j < text.size()) {
                j = After(text, j);
            }
            code = j - i;
        } else if (c < 0x20 || c == 0x7F) {
            code = 1;
        }
        if (code) {
            out.append(text, i, code);
            i += code;
            continue;
        }
        if (shown >= width) break;
        const size_t next = After(text, i);
        out.append(text, i, next - i);
        i = next;
        ++shown;
    }
    if (shown < width) out.append(static_cast<size_t>(width - shown), ' ');
    return out;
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

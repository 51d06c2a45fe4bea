// Showing .ans art and text files to a node (see ansi_display.h).
#include "authoring/ansi_display.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/text.h"
#include "core/utf8.h"
#include "platform/files.h"
#include "terminal/colour.h"
#include "terminal/output.h"

namespace {

constexpr uint8_t kEsc = 27, kSub = 26;

// Regular files only: a pipe or device in the screens folder would stall the loop.
bool ReadRegularFile(const std::string& path, std::string& out) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ReadWholeFile(path, out);
}

// A text file as UTF-8: a byte-order mark may say UTF-16; invalid sequences are dropped.
std::string TextAsUtf8(const std::string& raw) {
    auto b = [&](size_t i) { return static_cast<uint8_t>(raw[i]); };
    if (raw.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF)
        return CleanUtf8(std::string_view(raw).substr(3));
    if (raw.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
        bool little = b(0) == 0xFF;
        std::string out;
        char32_t high = 0;
        for (size_t i = 2; i + 1 < raw.size(); i += 2) {
            char32_t unit = little ? (b(i) | (b(i + 1) << 8)) : ((b(i) << 8) | b(i + 1));
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                high = unit;
                continue;
            }
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                if (high) AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                high = 0;
                continue;
            }
            high = 0;
            AppendUtf8(out, unit);
        }
        return out;
    }
    return CleanUtf8(raw);
}

int64_t FieldNumber(const std::string& field) {
    int64_t v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return 0;
        v = std::min<int64_t>(v * 10 + (c - '0'), 1000000);
    }
    return v;
}

// An extended colour on a 16-colour terminal as a plain SGR colour.
std::string SixteenColourSgr(int64_t selector, uint32_t rgb) {
    if (selector == 48)
        return ";" + std::to_string(40 + CgaToAnsi[NearestPaletteColour(rgb, true)]);
    int64_t k = NearestPaletteColour(rgb, false);
    return std::string(k >= 8 ? ";1" : "") + ";" + std::to_string(30 + CgaToAnsi[k & 7]);
}

}  // namespace

std::string RewriteColourSgr(const Node& node, const std::string& parameters) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t semi = parameters.find(';', start);
        fields.push_back(parameters.substr(start, semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    std::vector<int64_t> f;
    for (const auto& s : fields) f.push_back(FieldNumber(s));
    const int64_t mode = EffectiveColourMode(node);
    const size_t k = f.size();
    std::string out;
    size_t i = 0;
    while (i < k) {
        if ((f[i] == 38 || f[i] == 48) && i + 1 < k) {
            const std::string sel = std::to_string(f[i]);
            if (f[i + 1] == 5 && i + 2 < k) {
                int64_t index = f[i + 2];
                if (mode >= kColour256)
                    out += ";" + sel + ";5;" + std::to_string(index);
                else
                    out += SixteenColourSgr(f[i], Xterm256ToRgb(index));
                i += 3;
                continue;
            }
            if (f[i + 1] == 2 && i + 4 < k) {
                auto ch = [&](size_t at) {
                    return static_cast<uint32_t>(std::min<int64_t>(f[at], 255));
                };
                uint32_t rgb = (ch(i + 2) << 16) | (ch(i + 3) << 8) | ch(i + 4);
                if (mode == kColourTrue)
                    out += ";" + sel + ";2;" + fields[i + 2] + ";" + fields[i + 3] + ";" +
                           fields[i + 4];
                else if (mode == kColour256)
                    out += ";" + sel + ";5;" + std::to_string(RgbTo256(rgb));
                else
                    out += SixteenColourSgr(f[i], rgb);
                i += 5;
                continue;
            }
            out += ";" + sel;
            ++i;
            continue;
        }
        out += ";" + fields[i];
        ++i;
    }
    return out.empty() ? out : out.substr(1);
}

bool ShowAnsiFile(Node& node, const std::string& path) {
    std::string raw;
    if (!ReadRegularFile(path, raw) || raw.empty()) return false;
    if (LowerAscii(std::filesystem::path(path).extension().string()) != ".ans") {
        RenderPipeText(node, TextAsUtf8(raw));
        return true;
    }
    const auto* d = reinterpret_cast<const uint8_t*>(raw.data());
    const size_t end = std::min(raw.find(static_cast<char>(kSub)), raw.size());
    // Only ANSI and Avatar terminals read the charset; a PETSCII, ATASCII or Mode 7 node set
    // to CP437 still gets its own characters rather than raw PC bytes.
    const bool cp437 = node.charset == kCharsetCp437 &&
                       (node.family == kFamilyAnsi || node.family == kFamilyAvatar);
    size_t j = 0;
    while (j < end) {
        const uint8_t b = d[j];
        if (b == kEsc && node.ansi && j + 2 < end && d[j + 1] == '[' &&
            EffectiveColourMode(node) != kColourTrue) {
            size_t k = j + 2;
            while (k < end && ((d[k] >= '0' && d[k] <= '9') || d[k] == ';')) ++k;
            if (k < end && d[k] == 'm') {
                std::string params(raw, j + 2, k - j - 2);
                std::string probe = ";" + params;
                if (probe.find(";38;") != std::string::npos ||
                    probe.find(";48;") != std::string::npos) {
                    if (node.colourOn)
                        SendRaw(node, "\x1b[" + RewriteColourSgr(node, params) + "m");
                    j = k + 1;
                    continue;
                }
            }
        }
        if (b == '\n' && (j == 0 || d[j - 1] != '\r')) {
            PushByte(node, '\r');
            PushByte(node, '\n');
        } else if (cp437) {
            PushByte(node, b);
        } else if (b == kEsc && !node.ansi) {
            size_t k = j + 1;
            while (k < end && !(d[k] >= 0x40 && d[k] <= 0x7E && d[k] != '[')) ++k;
            j = std::min(k + 1, end);
            continue;
        } else {
            EmitChar(node, Cp437ToUnicode(b));
        }
        ++j;
    }
    ResetAttributes(node);
    return true;
}

// DeliverInput and the screens' help: a key name or finished line goes to the input function
// of the node's screen state, unless it is "?" or F1 in a state with a help topic whose file
// help/<topic>.txt exists, which opens that file in the pager and returns to the same state.
#include <fstream>
#include <iterator>
#include <vector>

#include "core/utf8.h"
#include "terminal/input.h"
#include "terminal/pager.h"

namespace {

// The lines of a text file: the byte-order mark decides UTF-8, UTF-16 or UTF-32 (UTF-8
// without one); a line ends at LF, CR or CR LF. False when the file cannot be opened.
bool ReadHelpLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto starts = [&](std::string_view mark) { return raw.compare(0, mark.size(), mark) == 0; };
    std::u32string text;
    auto units = [&](size_t skip, int width, bool little) {
        std::u32string out;
        char32_t high = 0;
        for (size_t i = skip; i + width <= raw.size(); i += width) {
            char32_t v = 0;
            for (int k = 0; k < width; ++k) {
                uint8_t b = static_cast<uint8_t>(raw[i + (little ? width - 1 - k : k)]);
                v = (v << 8) | b;
            }
            if (width == 2 && v >= 0xD800 && v <= 0xDBFF) {
                high = v;
                continue;
            }
            if (width == 2 && v >= 0xDC00 && v <= 0xDFFF) {
                if (high) out += 0x10000 + ((high - 0xD800) << 10) + (v - 0xDC00);
                high = 0;
                continue;
            }
            high = 0;
            out += v;
        }
        return out;
    };
    if (starts("\xEF\xBB\xBF"))
        text = DecodeUtf8(std::string_view(raw).substr(3));
    else if (starts(std::string_view("\xFF\xFE\0\0", 4)))
        text = units(4, 4, true);
    else if (starts("\xFF\xFE"))
        text = units(2, 2, true);
    else if (starts("\xFE\xFF"))
        text = units(2, 2, false);
    else if (starts(std::string_view("\0\0\xFE\xFF", 4)))
        text = units(4, 4, false);
    else
        text = DecodeUtf8(raw);
    std::u32string line;
    bool open = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == U'\r' || c == U'\n') {
            lines.push_back(ToUtf8(line));
            line.clear();
            open = false;
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) lines.push_back(ToUtf8(line));
    return true;
}

bool IsHelpRequest(const std::string& text) {
    if (text == "F1") return true;
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    size_t last = text.find_last_not_of(' ');
    return last == first && text[first] == '?';
}

}  // namespace

bool ShowScreenHelp(Node& node, const std::string& topic, int64_t returnState) {
    std::vector<std::string> lines;
    if (!ReadHelpLines("help/" + topic + ".txt", lines) || lines.empty()) return false;
    node.pagerLines.clear();
    for (size_t i = 1; i < lines.size(); ++i) AddPagerLine(node, lines[i]);
    OpenPager(node, "Help: " + lines[0], returnState);
    return true;
}

void DeliverInput(Node& node, const std::string& text) {
    if (!node.inUse || node.hangingUp) return;
    if (node.state < 0 || node.state >= kScreenStates) return;
    const ScreenEntry& entry = ScreenTable[node.state];
    if (IsHelpRequest(text) && !entry.help.empty() && Var(node, "ol").empty() &&
        ShowScreenHelp(node, entry.help, node.state))
        return;
    if (entry.input) entry.input(node, text);
}

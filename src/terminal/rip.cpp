// RIPscrip 1.54 output: base-36 numbers, escaped text, the process-wide command line and the
// drawing primitives built on it (see rip.h). Installs DrawRipFrame as the title bar's frame.
#include "terminal/rip.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "core/utf8.h"
#include "terminal/charset.h"
#include "terminal/output.h"

// Each drawing helper turns its coordinates, colours and text into command strings and hands them
// to QueueRipCommand, which gathers them here until FlushRipCommands sends them to the node as one
// line. Colour and font commands go ahead of the shape or text they apply to, so the order of
// calls decides what is seen, and later shapes cover earlier ones. DrawRipFrame and
// DrawRipHotKeyBar begin and flush the line themselves; the smaller helpers can leave commands
// pending for their caller to flush. DrawRipFrame also sets the node variable without which
// DrawRipHotKeyBar draws nothing.
std::string RipCommandLine;

namespace {

// A line is flushed before a command that would take it past this length.
constexpr size_t kRipLineLimit = 200;

void AppendEscaped(std::string& out, char c) {
    if (c == '\\' || c == '|' || c == '!') out += '\\';
    out += c;
}

void QueueLine(Node& node, const std::string& letter, int64_t x0, int64_t y0, int64_t x1,
               int64_t y1) {
    QueueRipCommand(node,
                    letter + RipMegaNum(x0) + RipMegaNum(y0) + RipMegaNum(x1) + RipMegaNum(y1));
}

}  // namespace

void ResetRipCommandLine() {
    RipCommandLine.clear();
}

std::string RipMegaNum(int64_t n) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The clamp keeps both digit indices within 0..35. For example, 639 is 17 * 36 + 27 and gives
    // "HR", a negative number gives "00", and anything above 1295 gives "ZZ".
    n = std::clamp<int64_t>(n, 0, 1295);
    return {kDigits[n / 36], kDigits[n % 36]};
}

std::string EscapeRipText(const std::string& text) {
    std::string out;
    for (char32_t cp : DecodeUtf8(text)) {
        if (cp < 32) continue;
        if (cp < 128) {
            AppendEscaped(out, static_cast<char>(cp));
            continue;
        }
        uint8_t byte = 0;
        // Only the high half of the code page: the control glyphs would put control bytes
        // into the command line.
        if (UnicodeToCp437(cp, byte) && byte >= 128) {
            out += static_cast<char>(byte);
        } else {
            // The stand-in may itself be "|", which must not end the argument.
            char c = AsciiFallback(cp);
            if (static_cast<unsigned char>(c) >= 32) AppendEscaped(out, c);
        }
    }
    return out;
}

// Anything still pending is discarded, not sent. The CR LF puts the cursor at the start of a line,
// where a RIPscrip terminal looks for the "!" that opens a command line.
void BeginRipCommands(Node& node) {
    RipCommandLine.clear();
    SendRaw(node, "\r\n");
}

void QueueRipCommand(Node& node, const std::string& command) {
    // The sum leaves out the "|" about to be added, as well as the "!" and CR LF of the flush.
    // With 150 characters pending, a command of 50 still joins them and one of 51 starts a new
    // line. A single command longer than the limit is sent whole, never split.
    if (RipCommandLine.size() + command.size() > kRipLineLimit) FlushRipCommands(node);
    RipCommandLine += '|';
    RipCommandLine += command;
    // A command whose last argument is free text always ends its line.
    std::string_view head(command);
    if (head.starts_with('@') || head.starts_with('T') || head.starts_with("1M") ||
        head.starts_with("1U"))
        FlushRipCommands(node);
}

void FlushRipCommands(Node& node) {
    if (RipCommandLine.empty()) return;
    SendRaw(node, "!" + RipCommandLine + "\r\n");
    RipCommandLine.clear();
}

void DrawRipBar(Node& node, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t colour) {
    QueueRipCommand(node, "S01" + RipMegaNum(colour));
    QueueLine(node, "B", x0, y0, x1, y1);
}

void DrawRipRectangle(Node& node, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t colour) {
    QueueRipCommand(node, "c" + RipMegaNum(colour));
    QueueLine(node, "R", x0, y0, x1, y1);
}

void DrawRipText(Node& node, int64_t x, int64_t y, int64_t colour, const std::string& text,
                 int64_t size) {
    QueueRipCommand(node, "c" + RipMegaNum(colour));
    QueueRipCommand(node, "Y0000" + RipMegaNum(size) + "00");
    // Being a text command, this one flushes the line, so nothing is pending when the method
    // returns.
    QueueRipCommand(node, "@" + RipMegaNum(x) + RipMegaNum(y) + EscapeRipText(text));
}

void AddRipMouseRegion(Node& node, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                       const std::string& hostText) {
    QueueRipCommand(node, "1M00" + RipMegaNum(x0) + RipMegaNum(y0) + RipMegaNum(x1) +
                              RipMegaNum(y1) + "1" + "0" + "00000" + EscapeRipText(hostText));
}

void DrawRipButton(Node& node, int64_t x, int64_t y, const std::string& key,
                   const std::string& label) {
    // Painted from back to front: the black shadow lies 3 pixels right and down, so once the face
    // covers it only a strip at the right and bottom edges shows. The border, highlight, key cap
    // and texts follow, and the mouse region covers the face without the shadow.
    DrawRipBar(node, x + 3, y + 3, x + 299, y + 20, 0);
    DrawRipBar(node, x, y, x + 296, y + 17, 1);
    DrawRipRectangle(node, x, y, x + 296, y + 17, 9);
    QueueRipCommand(node, "c0F");
    QueueLine(node, "L", x + 1, y + 1, x + 295, y + 1);
    DrawRipBar(node, x + 4, y + 3, x + 24, y + 14, 14);
    DrawRipText(node, x + 10, y + 5, 0, key, 1);
    DrawRipText(node, x + 34, y + 5, 15, label, 1);
    AddRipMouseRegion(node, x, y, x + 296, y + 17, key);
}

void DrawRipFrame(Node& node, const std::string& title) {
    static constexpr int64_t kStripes[7] = {12, 4, 14, 10, 11, 9, 13};
    BeginRipCommands(node);
    // Resets the terminal's windows and clears the screen, so it has to come before any drawing.
    QueueRipCommand(node, "*");
    for (int64_t i = 0; i < 7; ++i) DrawRipBar(node, 0, i, 639, i, kStripes[i]);
    DrawRipBar(node, 0, 7, 639, 37, 1);
    DrawRipBar(node, 0, 38, 639, 38, 9);
    const std::string shortTitle = FirstChars(title, 34);
    // The black copy goes first, 2 pixels right and down, so that the white title drawn over it
    // appears to cast a shadow.
    DrawRipText(node, 14, 13, 0, shortTitle, 2);
    DrawRipText(node, 12, 11, 15, shortTitle, 2);
    const std::string name = FirstChars(BoardSettings.name, 30);
    // Right-aligned to end at x = 628 with 8 pixels a character: a name of 10 characters starts at
    // 548. The length is counted in characters, since UTF-8 bytes would push accented names too
    // far left.
    DrawRipText(node, 628 - 8 * static_cast<int64_t>(Utf8Length(name)), 17, 14, name, 1);
    DrawRipBar(node, 0, 308, 639, 349, 8);
    DrawRipBar(node, 0, 308, 639, 308, 7);
    // Columns 0..79, rows 3..21, wrap on, the 8 x 14 font: text stays between header and footer.
    QueueRipCommand(node,
                    "w" + RipMegaNum(0) + RipMegaNum(3) + RipMegaNum(79) + RipMegaNum(21) + "12");
    FlushRipCommands(node);
    node.vars["ripWin"] = "1";
    node.vars["ripFrame"] = "1";
}

void DrawRipHotKeyBar(Node& node, const std::string& hotKeyList) {
    if (Var(node, "ripFrame").empty()) return;
    std::vector<std::string> entries;
    size_t start = 0;
    // At least one entry is always pushed, even for an empty list, so the division by k below
    // can't be by zero. Entries after the eighth are ignored.
    while (entries.size() < 8) {
        size_t comma = hotKeyList.find(',', start);
        entries.push_back(hotKeyList.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    const int64_t k = static_cast<int64_t>(entries.size());
    const int64_t a = 640 / k;
    BeginRipCommands(node);
    for (int64_t i = 1; i <= k; ++i) {
        const std::string& entry = entries[static_cast<size_t>(i - 1)];
        const int64_t b = a * (i - 1), c = a * i;
        const size_t bar = entry.find('|');
        // Without a "|" the whole entry is the key and the label stays empty; a second "|" ends
        // the label.
        const std::string key = entry.substr(0, bar);
        std::string label;
        if (bar != std::string::npos) {
            const size_t end = entry.find('|', bar + 1);
            label = entry.substr(bar + 1, end == std::string::npos ? end : end - bar - 1);
        }
        // Cuts the label to what fits the button. With four buttons a is 160, which leaves room
        // for 18 characters; with eight, a is 80 and 8 fit.
        const std::string shown = FirstChars(label, (a - 14) / 8);
        const int64_t width = 8 * static_cast<int64_t>(Utf8Length(shown));
        DrawRipBar(node, b + 6, 316, c - 4, 341, 0);
        DrawRipBar(node, b + 4, 314, c - 6, 339, 1);
        DrawRipRectangle(node, b + 4, 314, c - 6, 339, 9);
        QueueRipCommand(node, "c0F");
        QueueLine(node, "L", b + 5, 315, c - 7, 315);
        // For the second of four buttons, b is 160, and a label of 4 characters is 32 pixels wide,
        // so the text starts at 160 + (160 - 32 - 10) / 2 = 219.
        DrawRipText(node, b + (a - width - 10) / 2, 322, 15, shown, 1);
        AddRipMouseRegion(node, b + 4, 314, c - 6, 339, key);
    }
    FlushRipCommands(node);
}

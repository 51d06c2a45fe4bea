// Drawing the console window: the main view, the log view, the chat window and their bars.
// Everything is clipped to the size read at the last DrawConsole and goes into ConsoleOut.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "accounts/columns.h"
#include "accounts/console.h"
#include "accounts/lists.h"
#include "core/database.h"
#include "core/log.h"
#include "core/node.h"
#include "core/server_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {
// Builds the sysop's console screens as text with ANSI codes appended to ConsoleOut. DrawConsole
// reads the window size into Console, then draws either the log alone or the node table, today's
// counts, last callers and log tail down a running row number. DrawConsoleChat draws over the same
// area but doesn't read the size itself, so it relies on what DrawConsole stored. Text passes
// through DrawConsoleText, which does the clipping, so the callers needn't measure their strings.
std::string Padded(const std::string& text, int width) {
    return LeftAligned(text, std::max(0, width));
}

// Gives "05/03/2024 09:07" with the date and "09:07" without it.
std::string DateTimeText(int64_t t, bool withDate) {
    const LocalTime lt = SplitLocalSeconds(t);
    char buf[32];
    if (withDate) {
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d", lt.day, lt.month, lt.year,
                      lt.hour, lt.minute);
    } else {
        std::snprintf(buf, sizeof buf, "%02d:%02d", lt.hour, lt.minute);
    }
    return buf;
}

// Copies the ring under LogLock, so the lock is held for the copy alone and not while the screen
// is drawn.
std::vector<std::string> CopyLogRing() {
    std::lock_guard<std::mutex> hold(LogLock);
    return {ConsoleLogRing.begin(), ConsoleLogRing.end()};
}

// The newest count lines of the list, oldest of them first, from row `top` down.
void DrawNewest(const std::vector<std::string>& lines, int top, int count) {
    // Must come before the cast below: a negative count would turn into a huge size_t. A window
    // with no rows left for the log gives such a count.
    if (count <= 0) return;
    // With 50 lines and room for 22 this starts at index 28; a shorter list starts at 0 and leaves
    // the rows below it empty.
    const size_t from = lines.size() > static_cast<size_t>(count) ? lines.size() - count : 0;
    int row = top;
    for (size_t i = from; i < lines.size(); ++i) DrawConsoleText(0, row++, lines[i], 7, 0);
}

// Draws one row per node and moves the caller's row past what was drawn, so the next section
// follows on directly.
void DrawNodeRows(int& row) {
    const int64_t maxNodes = LastNodeNumber();
    int64_t n = 0;
    for (int64_t i = 1; i <= maxNodes; ++i)
        if (Nodes[i].inUse) n = i;
    // Shows up to the highest node in use, but at least 4 and far enough to include the selected
    // one, never past the last node. With 10 nodes, node 2 the highest in use and node 6 selected,
    // 6 rows are wanted.
    n = std::min(std::max({n, int64_t{4}, Console.selected}), maxNodes);
    const int64_t now = NowSeconds();
    const int64_t shown = n;
    // Stops at half the window height to leave room for the counts and the log. At 24 rows,
    // starting from row 3, that allows 9 nodes.
    for (int64_t i = 1; i <= n && row < Console.height / 2; ++i, ++row) {
        const Node& node = Nodes[i];
        std::string text = RightAligned(std::to_string(i), 4);
        int fg = 8;
        if (node.inUse) {
            // A caller with no handle yet is shown by address, in brackets.
            const std::string who = node.handle.empty() ? "(" + node.address + ")" : node.handle;
            text += "  " + LeftAligned(StripControlChars(who), 18) + "  " +
                    LeftAligned(node.iface, 9) + "  " + LeftAligned(NodeActivityText(i), 29) +
                    "  " + ShortDurationText(now - node.connectedAt);
            fg = 15;
        } else {
            text += "  waiting for a caller";
        }
        if (i == Console.selected) {
            // Padded to the full width so the inverse colours make an unbroken bar.
            DrawConsoleText(0, row, Padded(text, Console.width), 0, 7);
        } else {
            DrawConsoleText(0, row, text, fg, 0);
        }
    }
    // Nodes above this number were all free in the scan at the top, so one line can stand for
    // them.
    if (shown < maxNodes) {
        DrawConsoleText(0, row++,
                        "      nodes " + std::to_string(shown + 1) + " to " +
                            std::to_string(maxNodes) + " are waiting for callers too",
                        8, 0);
    }
}

// The five latest calls, newest first, on one line; DrawConsoleText cuts off what doesn't fit.
std::string LastCallersText() {
    std::string text;
    for (const SqlRow& r :
         QueryRows("SELECT name, iface, at FROM callers ORDER BY id DESC LIMIT 5"))
        text += r.Text(size_t{0}) + " (" + r.Text(1) + " " + DateTimeText(r.Int(2), false) + ")  ";
    return text;
}
}  // namespace

// Rounds down to the unit shown: 59 seconds is "0m", 3900 is "1h05" and 90000 is "1d1h". A
// negative span, as after the clock has been set back, counts as 0.
std::string ShortDurationText(int64_t s) {
    if (s < 0) s = 0;
    if (s < 3600) return std::to_string(s / 60) + "m";
    if (s >= 86400)
        return std::to_string(s / 86400) + "d" + std::to_string((s % 86400) / 3600) + "h";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", static_cast<int>((s % 3600) / 60));
    return std::to_string(s / 3600) + "h" + buf;
}

// Puts the start of the current day in place of the first "TODAY" in the query; a second one would
// be left as it is. At 1000000 seconds, 49600 into the day, it becomes 950400.
int64_t QueryIntToday(const std::string& sql) {
    const int64_t now = NowSeconds();
    std::string text = sql;
    const size_t at = text.find("TODAY");
    if (at != std::string::npos) text.replace(at, 5, std::to_string(now - now % 86400));
    return QueryInt(text);
}

// Columns and rows count from 0, and a start outside the window draws nothing. Control characters
// go before the text is cut, so they use up no room and can't move the cursor.
void DrawConsoleText(int column, int row, const std::string& text, int fg, int bg) {
    if (row < 0 || row >= Console.height || column >= Console.width || column < 0) return;
    // The bottom row gives up its last cell, because writing there can make a terminal scroll. At
    // width 80, text from column 8 gets 72 characters, or 71 on the bottom row.
    int room = Console.width - column - (row == Console.height - 1 ? 1 : 0);
    if (room <= 0) return;
    ConsoleOut += AnsiCursorTo(column, row) + AnsiCgaColour(fg, bg) +
                  FirstChars(StripControlChars(text), room);
}

void DrawConsoleBar(int row, const std::string& text) {
    DrawConsoleText(0, row, Padded(text, Console.width), 15, 1);
}

void DrawConsole() {
    int w = Console.width, h = Console.height;
    ConsoleWindowSize(w, h);
    // Held to a minimum size, so the layout sums below work from a usable width and height even in
    // a tiny window.
    Console.width = std::max(w, kConsoleMinWidth);
    Console.height = std::max(h, kConsoleMinHeight);
    ConsoleOut += AnsiCgaColour(7, 0) + AnsiClearWindow();
    const int64_t now = NowSeconds();
    DrawConsoleBar(0, " " + BoardSettings.name + "   Orvik " + kSoftwareVersion + "   " +
                          DateTimeText(now, true) + "   up " +
                          ShortDurationText(now - ServerStartedAt));
    const std::vector<std::string> log = CopyLogRing();
    const int height = Console.height;
    if (Console.mode == "log") {
        // Rows 1 to height - 2, between the title bar and the bottom bar.
        DrawNewest(log, 1, height - 2);
        DrawConsoleBar(height - 1, " The log.   Any key: back");
        return;
    }
    DrawConsoleText(
        0, 2, "Node  Who                 Via        Doing                          On for", 11, 0);
    int row = 3;
    DrawNodeRows(row);
    ++row;
    // The label leaves row alone and the text beside it moves row on, so both land on the same
    // line. "Last" below works the same way.
    DrawConsoleText(0, row, "Today", 11, 0);
    DrawConsoleText(
        8, row++,
        "calls " + std::to_string(QueryIntToday("SELECT COUNT(*) FROM callers WHERE at >= TODAY")) +
            "   messages " +
            std::to_string(QueryIntToday("SELECT COUNT(*) FROM messages WHERE posted >= TODAY")) +
            "   new users " +
            std::to_string(
                QueryIntToday("SELECT COUNT(*) FROM users WHERE created >= TODAY AND net = 0")) +
            "   uploads " +
            std::to_string(QueryIntToday("SELECT COUNT(*) FROM files WHERE uploaded >= TODAY")),
        7, 0);
    DrawConsoleText(0, row, "Last", 11, 0);
    DrawConsoleText(8, row++, LastCallersText(), 7, 0);
    ++row;
    DrawConsoleText(0, row, "Log " + std::string(std::max(0, Console.width - 4), '-'), 8, 0);
    ++row;
    // Fills down to the row above the bottom bar: at height 24, starting from row 12, there are 11
    // lines, in rows 12 to 22.
    DrawNewest(log, row, height - 1 - row);
    std::string bar;
    if (Console.mode == "msg") {
        bar = " Message for everyone: " + Console.input + "_";
    } else if (Console.mode == "quit") {
        bar = " Stop the BBS, throwing everyone off? Y to stop, any other key not to";
    } else {
        bar = " Up/Down node  W watch  C chat  K throw off  M message all  R pages  L log  Q stop";
    }
    DrawConsoleBar(height - 1, bar);
}

void DrawConsoleChat() {
    ConsoleOut += AnsiCgaColour(7, 0) + AnsiClearWindow();
    const int64_t n = Console.selected;
    // The range check keeps a selection outside the node table from being used as an index; the
    // handle is then blank.
    const std::string handle = n >= 1 && n <= LastNodeNumber() ? Nodes[n].handle : "";
    DrawConsoleBar(
        0, " Chat with node " + std::to_string(n) + ": " + handle + "   Enter sends, Esc ends");
    // Leaves out the two bars and a blank row next to each. At height 24 there are 20 lines, so a
    // chat of 30 starts at index 10.
    const int count = Console.height - 4;
    const size_t from = ConsoleChatLines.size() > static_cast<size_t>(std::max(0, count))
                            ? ConsoleChatLines.size() - count
                            : 0;
    int row = 2;
    for (size_t i = from; i < ConsoleChatLines.size(); ++i, ++row) {
        const std::string& line = ConsoleChatLines[i];
        // A leading ">" is a marker for the other colour, not part of the text, so it is removed
        // before drawing.
        if (!line.empty() && line[0] == '>') {
            DrawConsoleText(0, row, line.substr(1), 14, 0);
        } else {
            DrawConsoleText(0, row, line, 15, 0);
        }
    }
    DrawConsoleBar(Console.height - 1, " Sysop: " + Console.input + "_");
}

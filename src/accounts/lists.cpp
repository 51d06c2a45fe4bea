// Who is online, last callers, the user list, and what a node is doing.
#include "accounts/lists.h"

#include <algorithm>
#include <cstdio>

#include "accounts/columns.h"
#include "core/database.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "federation/board_network.h"
#include "files/gateway.h"
#include "messages/safe_text.h"
#include "platform/clock.h"
#include "terminal/pager.h"
#include "terminal/written_text.h"

namespace {
// Three minutes. An older list from a linked board is passed over, not removed.
constexpr int64_t kWhoListFreshMs = 180000;

// Both ends belong to the range, so a single state has first equal to last.
struct ActivityRange {
    int64_t first, last;
    const char* text;
};
// States whose words take no value; the teletext, teleconference, pass-through and
// visiting states are worded apart. Anything not listed is at the menus.
constexpr ActivityRange kActivities[] = {
    {1, 3, "logging in"},
    {4, 8, "joining"},
    {15, 23, "reading messages"},
    {24, 27, "private mail"},
    {31, 37, "reading the walls"},
    {38, 44, "in the file areas"},
    {46, 48, "offline mail"},
    {49, 51, "playing a door"},
    {52, 53, "in Varidada"},
    {54, 54, "on the grid (Zazi Rarirav)"},
    {55, 55, "playing Daruvived"},
    {56, 58, "trading in Zuravirad"},
    {59, 59, "looking at other BBSes"},
    {67, 68, "reading messages"},
    {69, 74, "looking at the calendar"},
    {82, 85, "editing teletext"},
    {86, 87, "drawing ANSI art"},
    {88, 90, "searching"},
    {91, 92, "reading what they follow"},
    {96, 97, "doing the quiz"},
    {98, 98, "reading the league"},
    {99, 101, "at a board game"},
    {102, 104, "ruling a realm (Kingdoms)"},
    {105, 106, "playing Hangman"},
    {107, 109, "on an adventure"},
    {111, 111, "chatting with the sysop"},
    {112, 113, "looking at the Orvlink"},
};

std::string Page(const Node& node) {
    return PageNumberText(static_cast<int>(node.page));
}

// "%dd/%mm %hh:%ii" of local seconds.
std::string DayAndTime(int64_t localSeconds) {
    LocalTime t = SplitLocalSeconds(localSeconds);
    char buf[32];
    // Zero padding keeps the text 11 characters wide, so the column after it stays in line: the
    // 5th of March at 9:07 gives "05/03 09:07".
    std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d", t.day, t.month, t.hour, t.minute);
    return buf;
}
}  // namespace

// The kind of connection is looked at before the state, so a viewdata or Minitel caller is
// described by page whatever state the node is in. Next come the states whose words need a value
// from the node, then the table.
std::string NodeActivityText(int64_t nodeNumber) {
    // Keeps the index inside Nodes: 0, negative numbers and anything from kNodeSlots up get the
    // plain answer.
    if (nodeNumber < 1 || nodeNumber >= kNodeSlots) return "at the menus";
    const Node& node = Nodes[nodeNumber];
    if (node.connKind == kConnViewdata) return "viewdata frame " + Page(node);
    if (node.connKind == kConnMinitel) return "Minitel page " + Page(node);
    switch (node.state) {
        case 14:
            return "teletext page " + Page(node);
        case 28:
            return "chatting in #" + node.room;
        case 60:
            return "visiting " + GatewayVisitName(node);
        case 114:
            return "visiting " + Var(node, "olBbs");
        default:
            break;
    }
    for (const ActivityRange& r : kActivities)
        if (node.state >= r.first && node.state <= r.last) return r.text;
    return "at the menus";
}

// Each stored list is text with one user to a line, the handle and the doing split by a bar.
// "Ann|reading messages" from the board Oak becomes "Ann@Oak|reading messages", and a bare "Ann"
// becomes "Ann@Oak|".
void LinkedBoardUsers(std::vector<std::string>& list) {
    list.clear();
    if (!BoardNetworkOn) return;
    const int64_t now = TickMs();
    for (const auto& [board, who] : LinkedWhoLists) {
        // A list exactly 180000 ms old still counts.
        if (now - who.arrivedMs > kWhoListFreshMs) continue;
        for (std::string line : SplitLines(who.text)) {
            // Lines may end in "\r\n"; without this the "\r" would stay on the end of the text,
            // and a blank line wouldn't be seen as empty.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            const size_t bar = line.find('|');
            // Without a bar, find gives npos and substr takes the whole line as the handle.
            const std::string handle = line.substr(0, bar);
            const std::string doing = bar == std::string::npos ? "" : line.substr(bar + 1);
            list.push_back(handle + "@" + board + "|" + doing);
        }
    }
}

// One line per node in use, then the linked boards' users when there are any, all gathered before
// the pager opens. The old pager lines are cleared first, or this list would be added behind them.
void ShowWhosOnline(Node& node) {
    node.pagerLines.clear();
    AddPagerLine(node, "|11Node  Who                   Via        Doing                  On for");
    AddPagerLine(node, "|08────  ────────────────────  ─────────  ─────────────────────  ──────");
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        const Node& other = Nodes[i];
        if (!other.inUse) continue;
        // A visitor's handle is a linked board's name for its caller: shown as written.
        const std::string who = other.handle.empty() ? "(logging in)" : WrittenText(other.handle);
        // Whole minutes, rounded down: 150000 ms gives 2. The floor keeps a negative difference
        // from showing.
        const int64_t minutes = std::max<int64_t>(0, (TickMs() - other.connectedMs) / 60000);
        // The widths 4, 20, 9 and 21 are those of the rules under the headings, so a column
        // changed here must be changed there as well.
        AddPagerLine(node, "|15" + RightAligned(std::to_string(i), 4) + "  |14" +
                               LeftAligned(who, 20) + "  |03" + LeftAligned(other.iface, 9) +
                               "  |07" + LeftAligned(NodeActivityText(i), 21) + "  |08" +
                               MinutesText(minutes));
    }
    std::vector<std::string> linked;
    LinkedBoardUsers(linked);
    if (!linked.empty()) {
        AddPagerLine(node, "");
        // Names and doings come from other boards: shown as text, never as codes.
        AddPagerLine(node, "|11On the Orvlink: |07" + SafeWrittenText(LinkedBoardNames()));
        for (const std::string& entry : linked) {
            const size_t bar = entry.find('|');
            // Each part is fitted to its width first and passed through SafeWrittenText after, so
            // the width is measured on the text as it came.
            AddPagerLine(node,
                         "      |14" + SafeWrittenText(LeftAligned(entry.substr(0, bar), 32)) +
                             "  |07" + SafeWrittenText(LeftAligned(entry.substr(bar + 1), 34)));
        }
    }
    OpenPager(node, "Who's online", kStateMainMenu);
}

void ShowLastCallers(Node& node) {
    node.pagerLines.clear();
    AddPagerLine(node, "|11Who                   Node  Via        When");
    AddPagerLine(node, "|08────────────────────  ────  ─────────  ────────────────");
    // The highest ids come first, so the newest of the 60 calls is at the top. The fields are read
    // by their position in this SELECT.
    for (const SqlRow& row :
         QueryRows("SELECT name, node, iface, at FROM callers ORDER BY id DESC LIMIT 60")) {
        const int64_t at = row.Int(3);
        AddPagerLine(node, "|14" + LeftAligned(WrittenText(row.Text(0)), 20) + "  |15" +
                               RightAligned(std::to_string(row.Int(1)), 4) + "  |03" +
                               LeftAligned(row.Text(2), 9) + "  |07" + DayAndTime(at) + " |08(" +
                               TimeAgoText(at) + ")");
    }
    OpenPager(node, "Last callers", kStateMainMenu);
}

void ShowUserList(Node& node) {
    node.pagerLines.clear();
    AddPagerLine(node, "|11Handle                Location              Lvl  Calls  Posts  Last on");
    AddPagerLine(node, "|08────────────────────  ────────────────────  ───  ─────  ─────  ───────");
    // Rows with a net other than 0 are left out. NOCASE sorts "adam" between "Aaron" and "Bob"; by
    // plain bytes it would come after every name with a capital. There is no limit, so the pager
    // gets the whole list.
    for (const SqlRow& row : QueryRows("SELECT handle, location, level, calls, posts, lastcall "
                                       "FROM users WHERE net = 0 ORDER BY handle COLLATE NOCASE")) {
        AddPagerLine(node, "|14" + LeftAligned(WrittenText(row.Text(0)), 20) + "  |07" +
                               LeftAligned(WrittenText(row.Text(1)), 20) + "  |15" +
                               RightAligned(std::to_string(row.Int(2)), 3) + "  |07" +
                               RightAligned(std::to_string(row.Int(3)), 5) + "  " +
                               RightAligned(std::to_string(row.Int(4)), 5) + "  |08" +
                               TimeAgoText(row.Int(5)));
    }
    OpenPager(node, "Users", kStateMainMenu);
}

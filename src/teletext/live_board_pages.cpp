// The board's own live pages: news from area 1 (150), the latest public messages (151), the
// oneliners wall (160), who is on (170) and the last callers (171).
#include <string>
#include <vector>

#include "core/database.h"
#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "teletext/live_builders.h"
#include "teletext/live_draw.h"

namespace {

// Turns database rows and the node table into finished page layouts. The builders share one
// pattern: a title band on rows 1 and 2, list lines from row 4 down, and the fastext row last. Row
// limits in the queries and loops are matched to the space between, so changing a LIMIT or a row
// step means checking the other. The small number and date formatters serve the other live pages
// too.
constexpr int kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7;
constexpr int64_t kStoriesShown = 6;

struct Story {
    std::string subject, from, body;
    int64_t posted = 0;
};

// Area 1 reaches the pages only while a guest could read it on the board: otherwise its
// stories would be shown, and found by page search, past the area's own read right.
bool GuestMayReadNews() {
    // A missing area 1 counts as 0 and hides the news as well. BuildLatestPage applies the same
    // two conditions in its own query, so a change to the guest rule belongs in both.
    return QueryInt("SELECT COUNT(*) FROM areas WHERE id = 1 AND rgroup = '' AND readlevel <= 10") >
           0;
}

// Newest first. The values fill Story by position, so the selected columns and the struct's
// members must keep the same order; column 0, the id, is skipped.
std::vector<Story> NewsStories() {
    std::vector<Story> out;
    if (!GuestMayReadNews()) return out;
    for (const SqlRow& row : QueryRows("SELECT id, subject, fromname, body, posted FROM messages "
                                       "WHERE area = 1 ORDER BY id DESC LIMIT 6"))
        out.push_back({row.Text(1), row.Text(2), row.Text(3), row.Int(4)});
    return out;
}

std::string TimeOfDayText(int64_t localSeconds) {
    LocalTime t = SplitLocalSeconds(localSeconds);
    return TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

}  // namespace

// A value already wider than the field is returned whole, so 12345 at width 4 takes five columns
// and pushes into what follows.
std::string PaddedNumber(int64_t value, int width) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string TwoDigits(int n) {
    // 7 gives "07" and 2024 gives "24". A negative n would give characters below '0', so callers
    // pass values from zero up.
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

std::string DayMonthText(int64_t localSeconds, bool withYear) {
    LocalTime t = SplitLocalSeconds(localSeconds);
    std::string text = TwoDigits(t.day) + "/" + TwoDigits(t.month);
    if (withYear) text += "/" + std::to_string(t.year);
    return text;
}

// One contents subpage plus one per story, so three stories give 4. The inner query is needed
// because a LIMIT beside COUNT(*) would limit the single result row, not the messages counted. Its
// 6 must agree with NewsStories, or subpages would come up without a story.
int64_t NewsSubpageCount() {
    if (!GuestMayReadNews()) return 1;
    return 1 + QueryInt(
                   "SELECT COUNT(*) FROM (SELECT id FROM messages WHERE area = 1 ORDER BY id DESC "
                   "LIMIT 6)");
}

void BuildNewsPage(int64_t subpage, TeletextPage& p) {
    WriteTitleBand(p, 1, kRed, kWhite, UpperAscii(BoardSettings.name) + " NEWS");
    std::vector<Story> stories = NewsStories();
    if (subpage == 0) {
        for (int64_t k = 1; k <= kStoriesShown && k <= static_cast<int64_t>(stories.size()); ++k) {
            const Story& s = stories[k - 1];
            // Three rows a story: the sixth starts at row 19 and ends at 20, clear of the notice
            // on row 22.
            int64_t r = 4 + 3 * (k - 1);
            WriteColouredText(p, r, 0, kCyan, FirstChars(s.subject, 32));
            // Gives "152" for the first story up to "157" for the sixth; the last digit is
            // appended as text, so this holds for no more than eight stories.
            WriteColouredText(p, r, 34, kYellow, "15" + std::to_string(k + 1));
            WriteColouredText(p, r + 1, 1, kWhite,
                              DayMonthText(s.posted, false) + " " + FirstChars(s.from, 20));
        }
        WriteColouredText(p, 22, 0, kGreen, "Stories follow on the next pages");
    } else if (subpage >= 1 && subpage <= static_cast<int64_t>(stories.size())) {
        const Story& s = stories[subpage - 1];
        WriteColouredText(p, 4, 0, kYellow, FirstChars(s.subject, 38));
        WriteColouredText(p, 5, 0, kCyan, DayMonthText(s.posted, true) + " by " + s.from);
        WrapTextToRows(p, 7, 22, kWhite, s.body, 38);
    }
    // Page numbers are hexadecimal with the digits as shown to the viewer: page 151 is 0x151, not
    // decimal 151.
    SetFastextRow(p, 0x151, 0x160, 0x100, 0x102, {"Latest", "Wall", "Index", "Pages"});
}

void BuildLatestPage(TeletextPage& p) {
    WriteTitleBand(p, 1, kBlue, kCyan, "Latest messages");
    // The join limits the list to areas a guest may read, and also leaves out messages whose area
    // no longer exists. Nine messages at two rows fill rows 4 to 21.
    std::vector<SqlRow> rows = QueryRows(
        "SELECT m.id, m.subject, m.fromname, m.posted, a.name AS area FROM messages m\n"
        "JOIN areas a ON a.id = m.area WHERE a.rgroup = '' AND a.readlevel <= 10 ORDER "
        "BY m.id DESC LIMIT 9");
    int64_t r = 4;
    for (const SqlRow& row : rows) {
        WriteColouredText(p, r, 0, kYellow, FirstChars(row.Text(1), 38));
        WriteColouredText(p, r + 1, 1, kWhite, FirstChars(row.Text(2), 16));
        WriteColouredText(p, r + 1, 18, kCyan, FirstChars(row.Text(4), 14));
        WriteColouredText(p, r + 1, 33, kGreen, TimeAgoText(row.Int(3)));
        r += 2;
    }
    SetFastextRow(p, 0x150, 0x160, 0x100, 0x170, {"News", "Wall", "Index", "Who"});
}

void BuildWallPage(TeletextPage& p) {
    WriteTitleBand(p, 1, kMagenta, kWhite, "The Wall");
    // The inner query picks the nine newest, the outer one turns them round so that the latest
    // stands at the bottom.
    std::vector<SqlRow> rows = QueryRows(
        "SELECT name || char(9) || text FROM (SELECT * FROM oneliners ORDER BY id DESC LIMIT 9) "
        "ORDER BY id");
    int64_t r = 4;
    for (const SqlRow& row : rows) {
        std::string line = row.Text(0);
        // The first tab ends the name, so further tabs stay in the text. Without a tab the whole
        // line is taken as the name.
        size_t tab = line.find('\t');
        std::string name = line.substr(0, tab);
        std::string text = tab == std::string::npos ? "" : line.substr(tab + 1);
        WriteColouredText(p, r, 0, kYellow, FirstChars(name, 20));
        // First and last row are the same, so just the first wrapped line of a long entry is
        // shown.
        WrapTextToRows(p, r + 1, r + 1, kWhite, text, 37);
        r += 2;
    }
    if (BoardSettings.responses) {
        WriteColouredText(p, 23, 0, kCyan, "Viewdata: key 1 to write on the wall");
        // The link is set together with its prompt, so key 1 leads nowhere from here while
        // responses are switched off.
        p.links[1] = 0x161;
    }
    SetFastextRow(p, 0x150, 0x170, 0x100, 0x180, {"News", "Who", "Index", "Polls"});
}

void BuildWhoPage(TeletextPage& p) {
    WriteTitleBand(p, 1, kGreen, kBlue, "Who's online");
    int64_t r = 4;
    // Numbering starts at 1, and the second bound keeps the index inside Nodes if max_nodes is set
    // higher. Stopping after row 21 leaves row 22 to the total, which comes from CountActiveNodes
    // and can exceed the lines listed.
    for (int64_t n = 1; n <= BoardSettings.max_nodes && n < kNodeSlots && r <= 21; ++n) {
        const Node& node = Nodes[n];
        if (!node.inUse) continue;
        WriteColouredText(p, r, 0, kYellow, PaddedNumber(n, 2));
        WriteColouredText(p, r, 4, kWhite,
                          FirstChars(node.handle.empty() ? "(arriving)" : node.handle, 18));
        WriteColouredText(p, r, 24, kCyan, FirstChars(node.iface, 8));
        // Whole minutes, rounded down: 119000 ms shows as 1.
        WriteColouredText(p, r, 33, kGreen, MinutesText((TickMs() - node.connectedMs) / 60000));
        ++r;
    }
    WriteColouredText(p, 22, 0, kWhite,
                      std::to_string(CountActiveNodes()) + " of " +
                          std::to_string(BoardSettings.max_nodes) + " nodes in use");
    SetFastextRow(p, 0x171, 0x160, 0x100, 0x190, {"Callers", "Wall", "Index", "Stats"});
}

void BuildCallersPage(TeletextPage& p) {
    WriteTitleBand(p, 1, kCyan, kBlue, "Last callers");
    // Seventeen callers at one row apiece take rows 4 to 20.
    std::vector<SqlRow> rows =
        QueryRows("SELECT name, node, iface, at FROM callers ORDER BY id DESC LIMIT 17");
    int64_t r = 4;
    for (const SqlRow& row : rows) {
        WriteColouredText(p, r, 0, kWhite, FirstChars(row.Text(0), 18));
        WriteColouredText(p, r, 20, kCyan, FirstChars(row.Text(2), 8));
        WriteColouredText(p, r, 29, kYellow, TimeOfDayText(row.Int(3)));
        WriteColouredText(p, r, 35, kGreen, TimeAgoText(row.Int(3)));
        ++r;
    }
    SetFastextRow(p, 0x170, 0x190, 0x100, 0x160, {"Who", "Stats", "Index", "Wall"});
}

// The live-page builder: the record's frame, then the layout of the page asked for.
#include "teletext/live_pages.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database.h"
#include "core/node.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/utf8.h"
#include "core/version.h"
#include "messages/message_base.h"
#include "platform/clock.h"
#include "teletext/live_builders.h"
#include "teletext/live_draw.h"
#include "teletext/page_store.h"

namespace {

// Turns a page number into a finished record. BuildLivePage resets the record through
// StartLivePage, then picks the layout by number; page numbers are hexadecimal values whose digits
// read as the page, so 0x102 is page 102. The directory, statistics and clock are drawn here and
// the other layouts come from elsewhere. LiveSubpageCount tells how many subpages to ask for, and
// BuildLiveSubpages uses it to fill a whole set. The reset must come first, because a layout may
// change what it set and draws only the cells it needs.
constexpr int kDirectoryPerSubpage = 18;
constexpr int kGreen = 2, kYellow = 3, kBlue = 4, kCyan = 6, kWhite = 7;
// Three letters a day with Sunday first, so a day's name starts at 3 times its weekday number.
constexpr const char* kWeekdays = "SunMonTueWedThuFriSat";

struct DirectoryEntry {
    int64_t page;
    std::string_view description;  // into the store or the live table: the list lives briefly
};

// Every page a guest may pick, in page order: the stored normal pages and the live ones.
std::vector<DirectoryEntry> DirectoryList() {
    std::vector<DirectoryEntry> list;
    list.reserve(PageStore.size() + LivePageTable.size());
    // No entry yet. The check against the last listed number drops further subpages of a page,
    // which works as long as the store keeps records of one page together.
    int64_t last = -1;
    for (const TeletextPage& stored : PageStore) {
        if (stored.page == last) continue;
        if (stored.accessLevel > kLevelGuest || stored.pageFunction != 0) continue;
        // Set only once a record has passed the access test, so a page whose first record is
        // closed to guests is still listed if a later one is open.
        last = stored.page;
        list.push_back({stored.page, stored.description});
    }
    for (const LivePage& live : LivePageTable) list.push_back({live.page, live.title});
    // The live pages were added after the stored ones, so the list needs sorting as a whole. A
    // stable sort keeps a stored entry ahead of a live one with the same number.
    std::stable_sort(
        list.begin(), list.end(),
        [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.page < b.page; });
    return list;
}

// Draws one slice of the list on rows 4 to 21. Subpage 0 takes entries 0 to 17 and subpage 2
// starts at entry 36.
void BuildDirectory(const std::vector<DirectoryEntry>& list, int64_t subpage, TeletextPage& p) {
    WriteTitleBand(p, 1, kBlue, kYellow, "Page directory");
    for (int i = 0; i < kDirectoryPerSubpage; ++i) {
        size_t index = static_cast<size_t>(subpage) * kDirectoryPerSubpage + i;
        // The last slice is usually short, and its remaining rows stay as the reset left them. A
        // subpage wholly past the end gets just the title and the links.
        if (index >= list.size()) break;
        WriteColouredText(p, 4 + i, 1, kYellow, PageNumberText(static_cast<int>(list[index].page)));
        WriteColouredText(p, 4 + i, 6, kWhite, FirstChars(list[index].description, 33));
    }
    SetFastextRow(p, 0x100, 0x150, 0x160, 0x199, {"Index", "News", "Wall", "Clock"});
}

// Values start at column 15, so the callers' cut at 23 characters ends a long value at column 37.
void StatRow(TeletextPage& p, int64_t row, int labelColour, const char* label,
             const std::string& value) {
    WriteColouredText(p, row, 0, labelColour, label);
    WriteColouredText(p, row, 15, kWhite, value);
}

void BuildStatistics(TeletextPage& p) {
    const BoardSettingsData& s = BoardSettings;
    WriteTitleBand(p, 1, kBlue, kWhite, "System statistics");
    StatRow(p, 4, kCyan, "Software", std::string("Orvik ") + kSoftwareVersion);
    // Carries on the "Software" value from the row above, so it goes straight to the value column
    // without a label.
    WriteColouredText(p, 5, 15, kYellow, std::string("written in ") + kSoftwareLanguage);
    StatRow(p, 7, kCyan, "Users", QueryCountText("SELECT COUNT(*) FROM users"));
    StatRow(p, 8, kCyan, "Calls", StatValue("calls", "0"));
    StatRow(p, 9, kCyan, "Messages", MessageTotalText());
    StatRow(p, 10, kCyan, "Private mail", QueryCountText("SELECT COUNT(*) FROM mail"));
    StatRow(p, 11, kCyan, "Oneliners", QueryCountText("SELECT COUNT(*) FROM oneliners"));
    StatRow(p, 12, kCyan, "Files", QueryCountText("SELECT COUNT(*) FROM files"));
    StatRow(p, 13, kCyan, "Pages", std::to_string(CountPages()));
    StatRow(p, 14, kCyan, "Nodes",
            std::to_string(CountActiveNodes()) + " in use of " + std::to_string(s.max_nodes));
    StatRow(p, 16, kCyan, "Sysop", FirstChars(s.sysop, 23));
    StatRow(p, 17, kCyan, "Location", FirstChars(s.location, 23));
    struct PortRow {
        int64_t row;
        const char* label;
        int32_t port;
        const char* separator;
    };
    // Each service has a fixed row, so one that is switched off leaves a gap and doesn't move the
    // others. The separator makes the web entry read as host:port, while the others show the host
    // and port with a space between.
    const PortRow ports[] = {{19, "Telnet", s.telnet_port, " "},
                             {20, "Viewdata", s.viewdata_port, " "},
                             {21, "Web", s.http_port, ":"},
                             {22, "Minitel", s.minitel_port, " "}};
    for (const PortRow& port : ports) {
        // Port 0 means there is nothing to show for this service.
        if (port.port == 0) continue;
        StatRow(p, port.row, kGreen, port.label,
                FirstChars(s.hostname + port.separator + std::to_string(port.port), 23));
    }
    SetFastextRow(p, 0x170, 0x171, 0x100, 0x199, {"Who", "Callers", "Index", "Clock"});
}

void BuildClock(TeletextPage& p) {
    // Replaces the 10 seconds from StartLivePage so that the seconds shown can keep up; it would
    // be lost if the reset ran after this.
    p.cycleSeconds = 1;
    WriteTitleBand(p, 1, kBlue, kYellow, "Clock");
    const int64_t now = NowSeconds();
    LocalTime t = SplitLocalSeconds(now);
    std::string time = TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
    // A digit moves the column on by 4 and a colon by 3, so the eight characters start at columns
    // 2, 6, 10, 13, 17, 21, 24 and 28 and the last one ends at column 30.
    int64_t column = 2;
    for (char ch : time) {
        // Glyphs 0 to 9 are the digits and glyph 10 is the colon. Each is read as five rows of
        // three characters, with '#' for a filled cell.
        int glyph = ch == ':' ? 10 : ch - '0';
        for (int r = 0; r < 5; ++r) {
            // The teletext code for yellow mosaics takes up the cell left of the glyph and has to
            // be set on every row, since attributes don't carry over from row to row. After a
            // colon this cell is the colon's own third column, so whatever the glyph has there is
            // overwritten.
            SetCell(p, 8 + r, column - 1, 0x13);
            for (int c = 0; c < 3; ++c)
                if (ClockDigitFont[glyph][r * 3 + c] == '#')
                    SetCell(p, 8 + r, column + c, kCodeFullBlock);
        }
        column += ch == ':' ? 3 : 4;
    }
    // Weekday 3 starts at character 9 and gives "Wed".
    std::string date = std::string(kWeekdays + 3 * t.weekday, 3) + " " + DayMonthText(now, true);
    WriteColouredText(p, 16, 12, kCyan, date);
    WriteColouredText(p, 19, 4, kWhite, "Times are the server's own.");
    SetFastextRow(p, 0x100, 0x190, 0x102, 0x150, {"Index", "Stats", "Pages", "News"});
}

// These numbers go with the cases in BuildLivePage: a new page needs an entry in both, or it is
// drawn with an empty description.
const char* LiveDescription(int64_t number) {
    switch (number) {
        case 0x102:
            return "Page directory";
        case 0x150:
            return "News";
        case 0x151:
            return "Latest messages";
        case 0x160:
            return "The oneliners wall";
        case 0x170:
            return "Who's online";
        case 0x171:
            return "Last callers";
        case 0x180:
            return "The voting booth";
        case 0x190:
            return "System statistics";
        case 0x199:
            return "The clock";
        case 0x185:
            return "What's on";
        case 0x888:
            return "Subtitles";
        case 0x410:
            return "The daily quiz";
        case 0x411:
            return "Quiz scores";
        case 0x420:
            return "The league";
        default:
            return "";
    }
}

}  // namespace

int64_t LiveSubpageCount(int64_t number) {
    int64_t count = 1;
    // Rounds up so that a part-filled subpage counts: 36 pages give 53 / 18 = 2 and 37 give 54 /
    // 18 = 3.
    if (number == 0x102) count = (CountPages() + kDirectoryPerSubpage - 1) / kDirectoryPerSubpage;
    if (number == 0x150) count = NewsSubpageCount();
    if (number == 0x180) count = OpenPollCount();
    // With no news or no open polls the count would be 0, but the page still needs one subpage to
    // show.
    return std::max<int64_t>(1, count);
}

namespace {

// The record cleared for the live page and subpage, with its description and cycle.
void StartLivePage(int64_t number, int64_t subpage, TeletextPage& into) {
    ClearPage(into, number, subpage);
    into.fastext.fill(0);
    into.links.fill(0);
    into.accessLevel = 0;
    into.pageFunction = 0;
    into.drcsPage = into.gdrcsPage = into.popPage = into.gpopPage = 0;
    into.sourceFile.clear();
    into.description.clear();
    into.cycleSeconds = 10;
    // A number that isn't a live page ends here as an empty record with no description, and
    // BuildLivePage then draws nothing on it.
    if (!IsLivePage(number)) return;
    into.description = LiveDescription(number);
    if (number == 0x888) into.cycleSeconds = 2;
}

}  // namespace

void BuildLivePage(int64_t number, int64_t subpage, TeletextPage& into) {
    StartLivePage(number, subpage, into);
    if (!IsLivePage(number)) return;
    switch (number) {
        case 0x102:
            BuildDirectory(DirectoryList(), subpage, into);
            // The temporary list lasts until the call returns, so the builder can safely hold a
            // reference to it.
            break;
        case 0x150:
            BuildNewsPage(subpage, into);
            break;
        case 0x151:
            BuildLatestPage(into);
            break;
        case 0x160:
            BuildWallPage(into);
            break;
        case 0x170:
            BuildWhoPage(into);
            break;
        case 0x171:
            BuildCallersPage(into);
            break;
        case 0x180:
            BuildPollPage(subpage, into);
            break;
        case 0x185:
            BuildCalendarPage(into);
            break;
        case 0x190:
            BuildStatistics(into);
            break;
        case 0x199:
            BuildClock(into);
            break;
        case 0x888:
            BuildSubtitlesPage(into);
            break;
        case 0x410:
            BuildQuizPage(into);
            break;
        case 0x411:
            BuildQuizScoresPage(into);
            break;
        case 0x420:
            BuildLeaguePage(into);
            break;
        // A number that counts as live but has no case here keeps its cleared record, without a
        // layout.
        default:
            break;
    }
}

void BuildLiveSubpages(int64_t number, std::vector<TeletextPage>& into) {
    // Records already in the vector are reused; their old contents don't matter because
    // StartLivePage resets each one before it is drawn.
    into.resize(static_cast<size_t>(LiveSubpageCount(number)));
    if (number != 0x102) {
        for (size_t i = 0; i < into.size(); ++i)
            BuildLivePage(number, static_cast<int64_t>(i), into[i]);
        return;
    }
    // BuildLivePage would collect and sort the whole directory again for each subpage, so this
    // page takes the same two steps itself around one shared list.
    const std::vector<DirectoryEntry> list = DirectoryList();
    for (size_t i = 0; i < into.size(); ++i) {
        StartLivePage(number, static_cast<int64_t>(i), into[i]);
        BuildDirectory(list, static_cast<int64_t>(i), into[i]);
    }
}

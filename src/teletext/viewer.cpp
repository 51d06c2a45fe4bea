// The page viewer and its carousel (see viewer.h).
#include "teletext/viewer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "core/database.h"
#include "core/page_number.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "teletext/charsets.h"
#include "teletext/editor_link.h"
#include "teletext/live_draw.h"
#include "teletext/page_render.h"
#include "teletext/page_render_rip.h"
#include "teletext/page_render_sixel.h"
#include "teletext/page_store.h"
#include "terminal/keys.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {

// Shows teletext pages in the form the caller's terminal takes and turns their subpages on a
// timer. Input goes through PageViewerInput to ViewerKey or ViewerLine, and timed turns go through
// CycleSubpages once CarouselDueMs has passed. Both lead to ShowCurrentPage, which loads the page
// or a notice into SharedPageBuffer and picks the renderer. For callers who use keys it then saves
// the subpage count, cycle time and links in the node's variables, which later keys and the timer
// read.
constexpr int64_t kIndexPage = 0x100;
constexpr int64_t kDirectoryPage = 0x102;
constexpr int64_t kClockPage = 0x199;
constexpr int64_t kSingleRedrawMs = 30000;
constexpr int64_t kDefaultCycleSeconds = 8;
// Carousels drawn as sixel pictures turn at least this far apart, so that callers watching them
// turn one at a time and a key typed meanwhile never waits behind a row of pictures.
constexpr int64_t kPictureTurnSpacingMs = 2;
// One time for all callers. It starts far in the past so that the first picture turn isn't held
// back.
int64_t LastPictureTurnMs = INT64_MIN / 2;

// These callers act on single keys and have a running carousel; the others type whole lines at a
// prompt and get neither.
bool UsesKeys(const Node& node) {
    return node.ansi || node.family == kFamilyMode7;
}

bool DrawsRip(const Node& node) {
    return !Var(node, "rip").empty() && Var(node, "ripOff").empty();
}

bool DrawsPictures(const Node& node) {
    // An unset "pictures" counts as on, so a sixel caller sees pictures until V turns them off.
    return !Var(node, "sixel").empty() && Var(node, "pictures") != "off";
}

// Whether ShowCurrentPage draws the node's page as a sixel picture.
bool DrawsPicturePage(const Node& node) {
    // Repeats the order of the tests in ShowCurrentPage, Mode 7 and RIP before ANSI. A change to
    // that order has to be made here too, or the picture spacing goes to the wrong callers.
    return node.ansi && node.family != kFamilyMode7 && !DrawsRip(node) && DrawsPictures(node);
}

// The stand-in for a page the caller can't have: a title band, two lines of help, and red and
// green links to the index and the directory.
void MakeNoticePage(TeletextPage& p, int64_t number, int background, int foreground,
                    const std::string& title, const char* line1, const char* line2) {
    ClearPage(p, number, 0);
    ResetPageAttributes(p);
    // The buffer is reused from page to page, so links of the page loaded before must not carry
    // over to the notice.
    p.fastext.fill(0);
    p.links.fill(0);
    p.description.clear();
    // With cycle 0 CarouselDueMs starts from the default time, and as a notice counts as a single
    // page it is redrawn every half minute.
    p.cycleSeconds = 0;
    p.fastext[0] = kIndexPage;
    p.fastext[1] = kDirectoryPage;
    WritePageHeader(p, number, 0, 1);
    WriteTitleBand(p, 10, background, foreground, title);
    WriteColouredText(p, 14, 4, 6, line1);
    WriteColouredText(p, 15, 4, 6, line2);
}

void SendMode7Page(Node& node, const TeletextPage& p) {
    ClearScreen(node);
    for (int r = 0; r < kPageRows; ++r) {
        // In Mode 7, byte 31 followed by a column and a row moves the text cursor, so a row
        // doesn't depend on where the one before it ended.
        PushByte(node, 31);
        PushByte(node, 0);
        PushByte(node, static_cast<uint8_t>(r));
        // The bottom right cell is left out, because writing it would scroll the screen up a line.
        int columns = r == kPageRows - 1 ? kPageColumns - 1 : kPageColumns;
        for (int c = 0; c < columns; ++c) {
            int code = GetCell(p, r, c);
            // 0x18 is the conceal code; a space in its place lets the hidden text show.
            if (code == 0x18 && node.reveal) code = 0x20;
            // Values below 0x20 are screen commands on this terminal, so the colour code 0x01 goes
            // out as 0x81.
            PushByte(node, static_cast<uint8_t>(code < 0x20 ? code + 0x80 : code));
        }
    }
}

void SendPlainPage(Node& node, const TeletextPage& p) {
    SendNewLine(node);
    for (int r = 0; r < kPageRows; ++r) {
        std::string line;
        for (int c = 0; c < kPageColumns; ++c) {
            int code = GetCell(p, r, c);
            AppendUtf8(line, code < 0x20 ? U' ' : NationalCharToUnicode(code, 0));
        }
        // Blank rows are left out, so a sparse page takes fewer lines on a scrolling terminal.
        if (TrimSpaces(line).empty()) continue;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        PrintLine(node, line);
    }
    AskLine(node, "Page (Q to quit): ", kStateTeletext, 3, "");
}

void SendAnsiPage(Node& node, const TeletextPage& p, int64_t count, bool clear) {
    SetCursorVisible(node, false);
    if (clear) ClearScreen(node);
    // Rows count from 0 but screen lines from 1, so all 25 rows and the cursor line below them
    // need 26 lines. A shorter screen loses row 24, and DrawPageStatus lists its links in the
    // panel instead.
    const int64_t lastRow = node.rows < 26 ? 23 : 24;
    int64_t width = 0;
    if (DrawsPictures(node)) {
        MoveCursor(node, 1, 1);
        // The picture's width is known only once it has been drawn, which is why a change of width
        // costs a second drawing.
        width = RenderPageSixel(node, p, node.reveal, static_cast<int>(lastRow));
        // A picture of another width would leave the old one's edge beside the status panel.
        if (!clear && VarInt(node, "ttW") != width) {
            ClearScreen(node);
            MoveCursor(node, 1, 1);
            width = RenderPageSixel(node, p, node.reveal, static_cast<int>(lastRow));
        }
    } else {
        const int64_t panelSum = p.leftPanelColumns + p.rightPanelColumns;
        // Side panels need one spare column beyond the page: a sum of 32 takes 72 columns and is
        // drawn from 73 up. Otherwise the plain 40 columns are shown.
        const bool panels = p.level25 && panelSum != 0 && panelSum + 41 <= node.cols;
        width = panels ? 40 + panelSum : 40;
        if (!clear && VarInt(node, "ttW") != width) ClearScreen(node);
        RenderPageAnsi(node, p, 1, 1, node.reveal, 0, lastRow, panels);
    }
    // Kept for the next redraw, which compares widths, and for RedrawStatus, which finds the
    // panel's column from it.
    node.vars["ttW"] = std::to_string(width);
    // Leaves three blank columns: a page 40 wide ends in column 40 and the panel starts in column
    // 44.
    DrawPageStatus(node, p, count, width + 4);
    MoveCursor(node, 1, lastRow + 2);
}

void StatusLine(Node& node, int64_t column, int64_t row, const std::string& text, bool clearRest) {
    MoveCursor(node, column, row);
    RenderPipeText(node, text);
    if (clearRest) ClearToEndOfLine(node);
}

void RedrawStatus(Node& node) {
    // No panel beside those pages (a RIPscrip page leaves no text window to write into).
    if (node.family == kFamilyMode7 || !node.ansi || DrawsRip(node)) return;
    DrawPageStatus(node, SharedPageBuffer, VarInt(node, "subs"), VarInt(node, "ttW") + 4);
}

// "Go to" a link: pages only, a link of 0 does nothing.
void FollowLink(Node& node, int64_t number) {
    // The upper limit is tested in GoToPage.
    if (number > 0xFF) GoToPage(node, number);
}

void TypeDigit(Node& node, char digit) {
    node.typedDigits += digit;
    // No page number starts with 0, so a leading 0 is dropped instead of using up one of the three
    // digits.
    if (node.typedDigits == "0") {
        node.typedDigits.clear();
        return;
    }
    if (node.typedDigits.size() >= 3) {
        int number = ParsePageNumber(node.typedDigits);
        node.typedDigits.clear();
        if (number > 0) GoToPage(node, number);
        return;
    }
    RedrawStatus(node);
}

void StepSubpage(Node& node, int step) {
    int64_t count = VarInt(node, "subs");
    if (count < 1) count = 1;
    node.subpage += step;
    // Wraps both ways: with three subpages, a step on from 2 gives 0 and a step back from 0 gives
    // 2.
    if (node.subpage >= count) node.subpage = 0;
    if (node.subpage < 0) node.subpage = count - 1;
    ShowCurrentPage(node, false);
}

void LeaveViewer(Node& node) {
    // SendAnsiPage hides the cursor, so it has to be brought back before the next screen.
    SetCursorVisible(node, true);
    ResetAttributes(node);
    GoToState(node, node.viewerReturn);
}

void ViewerKey(Node& node, const std::string& key) {
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return TypeDigit(node, key[0]);
    if (KeyIsOneOf(key, {"R", "F1"})) return FollowLink(node, VarInt(node, "link0"));
    if (KeyIsOneOf(key, {"G", "F2"})) return FollowLink(node, VarInt(node, "link1"));
    if (KeyIsOneOf(key, {"Y", "F3"})) return FollowLink(node, VarInt(node, "link2"));
    if (KeyIsOneOf(key, {"C", "F4"})) return FollowLink(node, VarInt(node, "link3"));
    if (key == "I") {
        // The fifth link is the page's own index; 0 means it has none, and page 100 is used.
        int64_t index = VarInt(node, "link4");
        return FollowLink(node, index == 0 ? kIndexPage : index);
    }
    if (KeyIsOneOf(key, {"+", "RIGHT", ">", "N", "PGDN"}))
        return GoToPage(node, NextVisiblePage(node.page, 1, node.level));
    if (KeyIsOneOf(key, {"-", "LEFT", "<", "P", "PGUP"}))
        return GoToPage(node, NextVisiblePage(node.page, -1, node.level));
    if (KeyIsOneOf(key, {"]", "DOWN"})) return StepSubpage(node, 1);
    if (KeyIsOneOf(key, {"[", "UP"})) return StepSubpage(node, -1);
    if (key == "?") {
        node.reveal = !node.reveal;
        return ShowCurrentPage(node, false);
    }
    if (key == "H") {
        node.hold = !node.hold;
        return RedrawStatus(node);
    }
    if (key == "V") {
        if (Var(node, "sixel").empty()) return;
        // Switching between picture and text changes how the whole screen is drawn, so the page is
        // shown with a full clear.
        node.vars["pictures"] = Var(node, "pictures") == "off" ? "" : "off";
        return ShowCurrentPage(node, true);
    }
    if (key == "E") {
        MoveCursor(node, 1, 26);
        RenderPipeText(node, "|07" + OnlineEditorLink(SharedPageBuffer));
        ResetAttributes(node);
        return;
    }
    if (key == "BS") {
        if (!node.typedDigits.empty()) node.typedDigits.pop_back();
        return RedrawStatus(node);
    }
    if (KeyIsOneOf(key, {"Q", "ESC"})) return LeaveViewer(node);
    if (key == "ENTER") return ShowCurrentPage(node, true);
}

void ViewerLine(Node& node, const std::string& input) {
    std::string line = UpperAscii(input);
    if (line == "Q" || line == "\x1b") {
        SetCursorVisible(node, true);
        GoToState(node, node.viewerReturn);
        return;
    }
    int number = ParsePageNumber(line);
    if (number > 0) {
        node.page = number;
        node.subpage = 0;
    }
    // A line that isn't a page number shows the current page again, which also brings the prompt
    // back.
    ShowCurrentPage(node, true);
}

}  // namespace

void ShowPageViewer(Node& node) {
    node.vars["quiet"] = "1";
    node.typedDigits.clear();
    ShowCurrentPage(node, true);
    // Set here only for callers who use keys; the others get their state from the AskLine call in
    // SendPlainPage.
    if (UsesKeys(node)) {
        node.step = kStepKey;
        node.state = kStateTeletext;
    }
}

void PageViewerInput(Node& node, const std::string& input) {
    if (UsesKeys(node))
        ViewerKey(node, UpperAscii(input));
    else
        ViewerLine(node, input);
}

void ShowCurrentPage(Node& node, bool clear) {
    TeletextPage& p = SharedPageBuffer;
    int64_t count = LoadPageForDisplay(node.page, node.subpage, p, node.level);
    const std::string number = PageNumberText(static_cast<int>(node.page));
    // Below 0 the page exists but is closed to this caller; 0 means there is none. Either way a
    // notice takes its place and counts as one subpage, so the code below needs no special case.
    if (count < 0) {
        MakeNoticePage(p, node.page, 4, 3, "Page " + number + " is private",
                       "It's for a closed user group:", "ask the sysop.");
        count = 1;
    } else if (count == 0) {
        MakeNoticePage(p, node.page, 1, 7, "Page " + number + " not found",
                       "Try 100 for the index, or", "102 for the page directory.");
        count = 1;
    }
    // Must come before the drawing, since the status panel prints subpage + 1 "of" count.
    if (node.subpage >= count || node.subpage < 0) node.subpage = 0;
    if (node.family == kFamilyMode7) {
        SendMode7Page(node, p);
    } else if (!node.ansi) {
        SendPlainPage(node, p);
        // Line callers have no link keys and no carousel, so the variables below aren't needed for
        // them.
        return;
    } else if (DrawsRip(node)) {
        RenderPageRip(node, p, node.reveal != 0);
    } else {
        SendAnsiPage(node, p, count, clear);
    }
    // Each drawing restarts the wait, so a subpage chosen by key stays up for its full time.
    node.lastCycleMs = TickMs();
    node.vars["subs"] = std::to_string(count);
    node.vars["cycle"] = std::to_string(p.cycleSeconds);
    for (int i = 0; i < 6; ++i)
        node.vars["link" + std::to_string(i)] = std::to_string(p.fastext[i]);
}

void DrawPageStatus(Node& node, const TeletextPage& page, int64_t count, int64_t column) {
    // The panel needs 26 columns from its left edge: beside a 40-column page, at column 44, it
    // takes a screen at least 70 wide.
    if (node.cols < column + 26) return;
    // 11 covers "Page ", three digits, two spaces and one column to spare. At 80 columns and
    // column 44 that leaves 25 characters for the description.
    const std::string description = FirstChars(StripControlChars(page.description),
                                               std::max<int64_t>(0, node.cols - column - 11));
    StatusLine(node, column, 2,
               "|15Page |14" + PageNumberText(static_cast<int>(node.page)) + "|08  " + description,
               true);
    std::string subpages;
    if (count > 1) {
        subpages = "|07Subpage |15" + std::to_string(node.subpage + 1) + "|07 of |15" +
                   std::to_string(count);
        if (node.hold) subpages += "  |12HOLD";
    }
    // Drawn even when empty, so the line of an earlier page with subpages is cleared.
    StatusLine(node, column, 3, subpages, true);
    std::string digits = node.typedDigits;
    while (digits.size() < 3) digits += '_';
    StatusLine(node, column, 5, "|08Type a page number: |15" + digits, true);
    StatusLine(node, column, 7, "|09R|07/|09F1 |12red      |09G|07/|09F2 |10green", false);
    StatusLine(node, column, 8, "|09Y|07/|09F3 |14yellow   |09C|07/|09F4 |11cyan", false);
    StatusLine(node, column, 9, "|09I  |07index      |09? |07reveal", false);
    StatusLine(node, column, 10, "|09+ -|07 next/previous page", false);
    StatusLine(node, column, 11, "|09[ ]|07 subpages  |09H |07hold", false);
    StatusLine(node, column, 12, std::string("|09E  |07open in ") + kOnlineEditorName, false);
    int64_t row = 13;
    if (!Var(node, "sixel").empty()) {
        StatusLine(node, column, row++,
                   std::string("|09V  |07") +
                       (Var(node, "pictures") == "off" ? "pictures on" : "pictures off"),
                   false);
    }
    StatusLine(node, column, row, "|09Q  |07back to the BBS", false);
    // The same limit as in SendAnsiPage: here row 24 isn't on the screen, so the first four
    // fastext links are listed in their key colours.
    if (node.rows < 26) {
        static constexpr std::array<const char*, 4> kColours = {"|12", "|10", "|14", "|11"};
        std::string links;
        for (int i = 0; i < 4; ++i)
            if (page.fastext[i] != 0)
                links += std::string(kColours[i]) +
                         PageNumberText(static_cast<int>(page.fastext[i])) + " ";
        // Drawn every time, blank without links: nothing of the last page's links stays.
        StatusLine(node, column, row + 2, links, true);
    }
    ResetAttributes(node);
}

void GoToPage(Node& node, int64_t number) {
    if (number < 0x100 || number > 0x8FF) return;
    node.page = number;
    node.subpage = 0;
    // Hold and reveal belong to the page being left; a new page starts turning and concealed.
    node.hold = 0;
    node.reveal = 0;
    node.typedDigits.clear();
    AddUserStat(node.userId, "pages", 1);
    ShowCurrentPage(node, false);
}

int64_t NextVisiblePage(int64_t start, int step, int64_t level) {
    int64_t candidate = start;
    // There are 2048 numbers from 0x100 to 0x8FF, so 2049 tries go round the whole circle.
    for (int tries = 0; tries < 2049; ++tries) {
        candidate += step;
        if (candidate >= 0x900) candidate = 0x100;
        if (candidate < 0x100) candidate = 0x8FF;
        // Numbers with a hex digit in the last two places are passed over: after 199 the next
        // candidate tested is 200, not 19A.
        if (((candidate >> 4) & 0xF) > 9 || (candidate & 0xF) > 9) continue;
        if (IsLivePage(candidate)) return candidate;
        if (CountSubpages(candidate) > 0 && level >= PageAccessLevel(candidate)) return candidate;
    }
    // With nothing else to show, the caller stays on the same page.
    return start;
}

// The tick at which the page is next drawn; INT64_MAX means not at all. With a cycle of 15 a page
// of three subpages turns after 15000 ms, while a single page waits 30000 ms; a single page with a
// cycle of 60 keeps its 60000 ms.
int64_t CarouselDueMs(const Node& node) {
    if (node.hold || !UsesKeys(node)) return INT64_MAX;
    int64_t cycle = VarInt(node, "cycle");
    if (cycle <= 0) cycle = kDefaultCycleSeconds;
    int64_t waitMs = 0;
    // A cycle from a file too large to count in milliseconds never turns.
    if (__builtin_mul_overflow(cycle, int64_t{1000}, &waitMs)) return INT64_MAX;
    // A single page (but the clock) is drawn again only every half minute. The loop asks this of
    // every viewer on every pass, so the variable lookups come after the cheap tests.
    if (waitMs < kSingleRedrawMs && node.page != kClockPage && VarInt(node, "subs") <= 1)
        waitMs = kSingleRedrawMs;
    int64_t due = 0;
    // The product can fit and still be close to the limit, so the sum is tested separately.
    if (__builtin_add_overflow(node.lastCycleMs, waitMs, &due)) return INT64_MAX;
    const int64_t pictureDue = LastPictureTurnMs + kPictureTurnSpacingMs;
    // The picture test reads several variables, so it runs only when the spacing would really
    // delay this turn.
    if (due < pictureDue && DrawsPicturePage(node)) due = pictureDue;
    return due;
}

void CycleSubpages(Node& node) {
    if (TickMs() < CarouselDueMs(node)) return;
    // Stamped only here, so a picture drawn because of a key doesn't hold back other callers'
    // turns.
    if (DrawsPicturePage(node)) LastPictureTurnMs = TickMs();
    const int64_t count = VarInt(node, "subs");
    // A single page keeps its subpage and is just drawn again, which renews what it shows.
    if (count > 1) node.subpage = node.subpage + 1 >= count ? 0 : node.subpage + 1;
    ShowCurrentPage(node, false);
}

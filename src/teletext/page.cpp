// Page records: clearing, cell access and attribute copies.
#include "teletext/page.h"

#include "core/utf8.h"
#include "teletext/charsets.h"

// Resets, copies and edits single page records, whose cells form a flat string addressed as row *
// 40 + column. ClearPage gives a record its grid and default attributes and has
// ResetPageAttributes restore the colour map from DefaultClut. ClearRow and WriteTextToPage write
// through SetCell, so the bounds check and the seven-bit mask live in one place.
// CopyPageAttributes carries the look of one record to another, and IsLivePage searches the fixed
// table.
const std::array<int32_t, 32> DefaultClut = {
    0x000, 0xF00, 0x0F0, 0xFF0, 0x00F, 0xF0F, 0x0FF, 0xFFF,  // CLUT 0
    0x000, 0x700, 0x070, 0x770, 0x007, 0x707, 0x077, 0x777,  // CLUT 1
    0xF05, 0xF70, 0x0F7, 0xFFB, 0x0CA, 0x500, 0x652, 0xC77,  // CLUT 2
    0x333, 0xF77, 0x7F7, 0xFF7, 0x77F, 0xF7F, 0x7FF, 0xDDD,  // CLUT 3
};

// The order is not numeric (0x185 follows 0x199, 0x410 follows 0x888), so a binary search would
// fail; IsLivePage scans, and VisiblePageNumbers sorts after adding from here.
const std::array<LivePage, 14> LivePageTable = {{
    {0x102, "Page directory"},
    {0x150, "News"},
    {0x151, "Latest messages"},
    {0x160, "The oneliners wall"},
    {0x170, "Who's online"},
    {0x171, "Last callers"},
    {0x180, "Voting booth results"},
    {0x190, "System statistics"},
    {0x199, "The clock"},
    {0x185, "What's on: the calendar"},
    {0x888, "Subtitles: the chat, live"},
    {0x410, "The daily quiz"},
    {0x411, "Quiz scores"},
    {0x420, "The league: scores from other BBSes"},
}};

// Description, source file, fastext, links, access level, page function and the DRCS and pop page
// fields keep their old values, so a caller reusing a record must set those itself.
void ClearPage(TeletextPage& page, int64_t number, int64_t subpage) {
    page.page = number;
    page.subpage = subpage;
    page.cycleSeconds = 8;
    page.cells.assign(kPageCells, '\x20');
    page.language = 0;
    page.region = 0;
    page.keptLines.clear();
    ResetPageAttributes(page);
}

void ResetPageAttributes(TeletextPage& page) {
    page.clut = DefaultClut;
    page.rowColours.fill(0);
    page.level25 = 0;
    page.blackBackgroundSubstitution = 0;
    page.foregroundClutBase = 0;
    page.backgroundClutBase = 0;
    page.screenColour = 0;
    page.defaultRowColour = 0;
    page.leftPanelColumns = 0;
    page.rightPanelColumns = 0;
    page.panelFlags = 0;
    page.enhancementLinesStale = 0;
    page.enhancements.clear();
    page.triplets.clear();
}

// Cells, description, cycle time, fastext, links and access level are left to the caller.
// ShowStoredSubpage clears its buffer before calling this, so an attribute field missing here
// would show its default.
void CopyPageAttributes(const TeletextPage& from, TeletextPage& to) {
    to.language = from.language;
    to.region = from.region;
    to.level25 = from.level25;
    to.blackBackgroundSubstitution = from.blackBackgroundSubstitution;
    to.foregroundClutBase = from.foregroundClutBase;
    to.backgroundClutBase = from.backgroundClutBase;
    to.clut = from.clut;
    to.rowColours = from.rowColours;
    to.screenColour = from.screenColour;
    to.defaultRowColour = from.defaultRowColour;
    to.leftPanelColumns = from.leftPanelColumns;
    to.rightPanelColumns = from.rightPanelColumns;
    to.panelFlags = from.panelFlags;
    to.enhancementLinesStale = from.enhancementLinesStale;
    to.pageFunction = from.pageFunction;
    to.drcsPage = from.drcsPage;
    to.gdrcsPage = from.gdrcsPage;
    to.popPage = from.popPage;
    to.gpopPage = from.gpopPage;
    to.enhancements = from.enhancements;
    to.triplets = from.triplets;
    to.keptLines = from.keptLines;
}

void SetCell(TeletextPage& page, int64_t row, int64_t column, int64_t code) {
    if (row < 0 || row >= kPageRows || column < 0 || column >= kPageColumns) return;
    // A record without a grid gets a blank one on its first write inside the bounds.
    if (page.cells.size() != static_cast<size_t>(kPageCells)) page.cells.assign(kPageCells, ' ');
    page.cells[static_cast<size_t>(row * kPageColumns + column)] = static_cast<char>(code & 0x7F);
}

int GetCell(const TeletextPage& page, int64_t row, int64_t column) {
    if (row < 0 || row >= kPageRows || column < 0 || column >= kPageColumns) return 0x20;
    if (page.cells.size() != static_cast<size_t>(kPageCells)) return 0x20;
    // Going through unsigned char keeps the result from 0 to 255 even where char is signed.
    return static_cast<unsigned char>(page.cells[static_cast<size_t>(row * kPageColumns + column)]);
}

void ClearRow(TeletextPage& page, int64_t row) {
    for (int64_t c = 0; c < kPageColumns; ++c) SetCell(page, row, c, 0x20);
}

void WriteTextToPage(TeletextPage& page, int64_t row, int64_t column, const std::string& text) {
    int64_t at = column;
    for (char32_t c : DecodeUtf8(text)) {
        // A negative start column is allowed: SetCell drops those cells while the column still
        // advances, so text at -2 shows from its third character.
        if (at > kPageColumns - 1) break;
        SetCell(page, row, at++, CharToTeletext(c, 0));
    }
}

bool IsLivePage(int64_t number) {
    for (const LivePage& live : LivePageTable)
        if (live.page == number) return true;
    return false;
}

// The one record every teletext page travels in: one subpage of one page number, 25 rows of 40
// seven-bit cells with its links, access level and Level 2.5 colour data; and the operations on
// one record (clearing, cell access, text, attribute copies). The fixed list of live page numbers
// the board builds itself is here too.
// Invariants: `cells` is empty until the first ClearPage, then exactly 1000 bytes (row * 40 +
// column), each 0x00-0x7F. Colours are indices 0-31 into `clut`. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TeletextPage {
    int64_t page = 0;
    int64_t subpage = 0;
    int64_t cycleSeconds = 0;
    std::string description;
    std::string sourceFile;
    std::string cells;  // 1000 bytes once made
    std::array<int64_t, 6> fastext{};
    std::array<int64_t, 10> links{};
    int64_t accessLevel = 0;
    int64_t pageFunction = 0;
    int64_t drcsPage = 0;
    int64_t gdrcsPage = 0;
    int64_t popPage = 0;
    int64_t gpopPage = 0;
    int64_t language = 0;
    int64_t region = 0;
    int64_t level25 = 0;
    std::array<int32_t, 32> clut{};
    std::array<int32_t, 25> rowColours{};
    int64_t blackBackgroundSubstitution = 0;
    int64_t foregroundClutBase = 0;
    int64_t backgroundClutBase = 0;
    int64_t screenColour = 0;
    int64_t defaultRowColour = 0;
    int64_t leftPanelColumns = 0;
    int64_t rightPanelColumns = 0;
    int64_t panelFlags = 0;
    std::vector<uint32_t> enhancements;
    std::vector<uint32_t> triplets;
    int64_t enhancementLinesStale = 0;
    std::vector<std::string> keptLines;
};

inline constexpr int kPageRows = 25;
inline constexpr int kPageColumns = 40;
inline constexpr int kPageCells = kPageRows * kPageColumns;

// The default colour map: CLUT 0 full intensity, CLUT 1 half intensity (entry 8 black), CLUTs 2
// and 3 the standard's defaults; 12 bits 0x0RGB an entry.
extern const std::array<int32_t, 32> DefaultClut;

void ClearPage(TeletextPage& page, int64_t number, int64_t subpage);
void ResetPageAttributes(TeletextPage& page);
void CopyPageAttributes(const TeletextPage& from, TeletextPage& to);
// Stores code & 0x7F inside the 25 x 40 grid; nothing outside it.
void SetCell(TeletextPage& page, int64_t row, int64_t column, int64_t code);
// The cell's code; 0x20 outside the grid or on a page whose cells were never made.
int GetCell(const TeletextPage& page, int64_t row, int64_t column);
void ClearRow(TeletextPage& page, int64_t row);
// Puts the text's characters from the column on, through the English set; past column 39 dropped.
void WriteTextToPage(TeletextPage& page, int64_t row, int64_t column, const std::string& text);

struct LivePage {
    int64_t page;
    const char* title;
};
// The 14 page numbers the board builds from its database, in their fixed order.
extern const std::array<LivePage, 14> LivePageTable;
bool IsLivePage(int64_t number);

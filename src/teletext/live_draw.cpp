// The page makers' drawing functions (see live_draw.h).
#include "teletext/live_draw.h"

#include <vector>

#include "core/text.h"
#include "core/utf8.h"

// Builds page content from cell writes, where a control code takes up a cell of its own and acts
// on the cells to its right; the order of codes in a row therefore matters. In the digit font, the
// cell at row y and column x is character 3 * y + x of the string.
const std::array<const char*, 11> ClockDigitFont = {
    "####.##.##.####", ".#..#..#..#..#.", "###..#####..###", "###..####..####",
    "#.##.####..#..#", "####..###..####", "####..####.####", "###..#..#..#..#",
    "####.#####.####", "####.####..####", "....#.....#....",
};

void WriteColouredText(TeletextPage& page, int64_t row, int64_t column, int code,
                       std::string_view text) {
    SetCell(page, row, column, code);
    WriteTextToPage(page, row, column + 1, std::string(text));
}

void WriteTitleBand(TeletextPage& page, int64_t row, int background, int foreground,
                    std::string_view title) {
    ClearRow(page, row);
    ClearRow(page, row + 1);
    // New background takes over the current foreground colour, so the band's colour must be set
    // before it and the title's colour after it.
    SetCell(page, row, 0, background);
    SetCell(page, row, 1, kCodeNewBackground);
    SetCell(page, row, 2, foreground);
    SetCell(page, row, 3, kCodeDoubleHeight);
    WriteTextToPage(page, row, 4, FirstChars(title, 35));
    SetCell(page, row + 1, 0, background);
    SetCell(page, row + 1, 1, kCodeNewBackground);
}

void SetFastextRow(TeletextPage& page, int64_t red, int64_t green, int64_t yellow, int64_t cyan,
                   const std::array<std::string, 4>& labels) {
    static constexpr int kColours[4] = {1, 2, 3, 6};
    ClearRow(page, 24);
    // Ten columns a label: one for the colour code and nine for text, so the fourth ends at column
    // 39.
    for (int i = 0; i < 4; ++i)
        WriteColouredText(page, 24, 10 * i, kColours[i], FirstChars(labels[i], 9));
    page.fastext[0] = red;
    page.fastext[1] = green;
    page.fastext[2] = yellow;
    page.fastext[3] = cyan;
}

int64_t WrapTextToRows(TeletextPage& page, int64_t firstRow, int64_t lastRow, int code,
                       std::string_view text, int width) {
    std::string clean;
    for (char c : text)
        if (c != '\r') clean += c;
    std::string wrapped = WrapText(clean, width, "\n");
    if (wrapped.empty()) return firstRow;
    std::vector<std::string> lines = SplitLines(wrapped);
    // Drops the empty line left by a final line break, which would otherwise use up a row.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    int64_t row = firstRow;
    for (const std::string& line : lines) {
        if (row > lastRow) break;
        WriteColouredText(page, row, 0, code, line);
        ++row;
    }
    return row;
}

void DrawMosaicBar(TeletextPage& page, int64_t row, int64_t column, int colour, int64_t length) {
    // Colours 1 to 7 become the mosaic codes 0x11 to 0x17.
    SetCell(page, row, column, 0x10 + colour);
    int64_t c = column + 1;
    for (int64_t i = 0; i < length / 2 && c < kPageColumns; ++i)
        SetCell(page, row, c++, kCodeFullBlock);
    // A length of 5 gives two full blocks and this half.
    if (length % 2) SetCell(page, row, c, kCodeLeftHalfBlock);
}

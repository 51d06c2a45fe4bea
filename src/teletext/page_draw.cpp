// Drawing helpers for made pages.
#include "teletext/page_draw.h"

#include "core/utf8.h"

// Builds rows from single cell writes, where a control code takes up a cell of its own and the
// text it colours starts further right.
void WriteColouredText(TeletextPage& page, int64_t row, int64_t column, int code,
                       const std::string& text) {
    SetCell(page, row, column, code);
    WriteTextToPage(page, row, column + 1, text);
}

void WriteTitleBand(TeletextPage& page, int64_t row, int background, int foreground,
                    const std::string& title) {
    ClearRow(page, row);
    ClearRow(page, row + 1);
    SetCell(page, row, 0, background);
    SetCell(page, row, 1, 0x1D);
    SetCell(page, row, 2, foreground);
    SetCell(page, row, 3, 0x0D);
    // Four codes fill columns 0 to 3, so 35 characters end at column 38 and column 39 stays blank.
    WriteTextToPage(page, row, 4, FirstChars(title, 35));
    SetCell(page, row + 1, 0, background);
    SetCell(page, row + 1, 1, 0x1D);
}

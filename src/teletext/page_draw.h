// The small drawing helpers of every page the board makes itself: a coloured text and a
// double-height title band.
#pragma once
#include <cstdint>
#include <string>

#include "teletext/page.h"

// The colour code at (row, column) and the text from column + 1.
void WriteColouredText(TeletextPage& page, int64_t row, int64_t column, int code,
                       const std::string& text);
// Rows row and row + 1 cleared; a double-height band of the background colour with the title
// (at most 35 characters) in the foreground colour.
void WriteTitleBand(TeletextPage& page, int64_t row, int background, int foreground,
                    const std::string& title);

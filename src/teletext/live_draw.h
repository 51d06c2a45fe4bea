// The small drawing functions every page maker uses: coloured text, the double-height title
// band, the fastext row, word-wrapped text, mosaic bars, and the clock's digit font.
// Every write goes through SetCell / WriteTextToPage, so cells outside the 40 x 25 grid are
// dropped and over-long text is cut at column 39.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "teletext/page.h"

// Teletext spacing attributes the page makers write.
inline constexpr int kCodeEndBox = 0x0A;
inline constexpr int kCodeStartBox = 0x0B;
inline constexpr int kCodeDoubleHeight = 0x0D;
inline constexpr int kCodeNewBackground = 0x1D;
inline constexpr int kCodeFullBlock = 0x7F;
inline constexpr int kCodeLeftHalfBlock = 0x35;

// The colour code at (row, column), the text from column + 1.
void WriteColouredText(TeletextPage& page, int64_t row, int64_t column, int code,
                       std::string_view text);
// A double-height band on rows row and row + 1 with the title (cut to 35) from column 4.
void WriteTitleBand(TeletextPage& page, int64_t row, int background, int foreground,
                    std::string_view title);
// Row 24: four labels (each cut to 9) at columns 0, 10, 20, 30; fastext entries 0-3 set.
void SetFastextRow(TeletextPage& page, int64_t red, int64_t green, int64_t yellow, int64_t cyan,
                   const std::array<std::string, 4>& labels);
// Word-wraps the text (CRs removed) and writes it line by line at column 0 in the colour from
// firstRow to lastRow at most; the row after the last one written (firstRow when none).
int64_t WrapTextToRows(TeletextPage& page, int64_t firstRow, int64_t lastRow, int code,
                       std::string_view text, int width);
// The mosaic colour code, then length / 2 full blocks and a left half block when length is odd.
void DrawMosaicBar(TeletextPage& page, int64_t row, int64_t column, int colour, int64_t length);

// Index 0-9 the digits, 10 the colon; five rows of three cells, '#' set.
extern const std::array<const char*, 11> ClockDigitFont;

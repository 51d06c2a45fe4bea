// The one row decoder every page output uses: a row's 7-bit codes, the page's national set and
// its Level 2.5 enhancements turned into DisplayCell records, left to right; and DRCS glyphs
// reduced to mosaics, and colour-map entries as RGB.
#pragma once
#include <array>
#include <cstdint>

#include "teletext/page.h"

struct DisplayCell {
    int64_t character = 0x20;
    int64_t foreground = 7;
    int64_t background = 0;
    int64_t flash = 0;
    int64_t doubleHeight = 0;
    int64_t conceal = 0;
    int64_t mosaicCode = 0;
    int64_t separated = 0;
    int64_t mosaicMode = 0;
    int64_t diacritic = 0;
    int64_t drcs = 0;
    int64_t style = 0;  // bit 0 bold, 1 italic, 2 underline, 3 invert, 4 proportional
};

// Columns 0-39 are the page's row; on an enhanced page 40-55 the right side panel and 56-71
// the left one.
inline constexpr int kRowBufferCells = 72;
using RowBuffer = std::array<DisplayCell, kRowBufferCells>;

// Decodes row 0-24 into the first count cells of buffer (at most 72). Enhancements and side
// panels apply only when level >= 2 and the page carries Level 2.5 data. Returns 0.
int DecodeRow(const TeletextPage& page, int64_t row, DisplayCell* buffer, int count,
              bool blocksOnly, int level);
inline int DecodeRow(const TeletextPage& page, int64_t row, RowBuffer& buffer, bool blocksOnly,
                     int level) {
    return DecodeRow(page, row, buffer.data(), kRowBufferCells, blocksOnly, level);
}
bool RowHasDoubleHeight(const TeletextPage& page, int64_t row);

// The 20-byte glyph (two bytes a pixel row, six pixels a byte, bit 5 leftmost) of a DRCS code
// (bit 6 set: the page's DRCS page, clear: its global one; bits 0-5 the number); false when the
// page, the number or the DRCS page's subpage 0 is missing.
bool DrcsGlyph(const TeletextPage& page, int code, std::array<uint8_t, 20>& glyph);
char32_t DrcsToDisplayChar(const TeletextPage& page, int code, bool blocksOnly);
char32_t DrcsCharToMosaic(const std::array<uint8_t, 20>& glyph, bool blocksOnly);
// 0xRRGGBB of colour-map entry index & 31.
uint32_t ClutToRgb(const TeletextPage& page, int64_t index);

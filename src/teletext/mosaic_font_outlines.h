// The built-in outline table of the mosaic font's 66 shapes beyond sextants, blocks and shades.
// Each entry: a stored code point (OutlineCodePoint turns it into the real one), the contour
// count, and per contour its point count and x, y pairs; a stored 0 ends the table.
#pragma once
#include <cstdint>

extern const int16_t SmoothedMosaicOutlines[];
int32_t OutlineCodePoint(int16_t stored);

// ANSI pictures as sixel: an .ans picture laid out on a character grid (its SAUCE width and iCE
// colours honoured) and drawn 8 x 16 pixels a character in the 16 PC colours into the shared
// picture canvas, then sent as one sixel image. The glyphs are CP437's, built once for the life
// of the process. Main thread only (the canvas and its palette are shared).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/node.h"

// 256 texts of 32 lower-case hex digits, the rows top to bottom, the most significant bit the
// leftmost pixel.
extern const char* const Glyph8x16Source[256];
extern std::array<std::array<uint8_t, 16>, 256> Glyph8x16Table;
// The 16 picture colours in ANSI order (SGR number, + 8 for the bright form), 0xRRGGBB.
extern const std::array<uint32_t, 16> AnsiPicturePalette;

// Fills Glyph8x16Table from Glyph8x16Source when that has not happened yet.
void LoadGlyphTable();
// Draws the bytes (up to the first SUB) as one sixel picture of at most maxRows character rows;
// the rows drawn, 0 when nothing was drawable (nothing is sent then).
int AnsiFileToSixel(Node& node, const uint8_t* bytes, size_t length, int maxRows);

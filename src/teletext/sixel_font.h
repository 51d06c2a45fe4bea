// The 12 x 24 bitmap font of sixel page pictures and the (letter, combining mark) pairs it has
// precomposed letters for. Built on first use and kept for the life of the process.
// A glyph is 24 rows from the top, 12 bits a row, the most significant bit the leftmost pixel.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <utility>

using SixelGlyph = std::array<uint16_t, 24>;
extern std::map<char32_t, SixelGlyph> SixelFont;
extern std::map<std::pair<char32_t, char32_t>, char32_t> SixelComposition;

void LoadSixelFont();

// The generated tables: code point and 72 hex digits; (base, mark, composed).
struct SixelGlyphText {
    char32_t codePoint;
    const char* hex;
};
struct SixelCompositionEntry {
    char32_t base, mark, composed;
};
extern const SixelGlyphText SixelGlyphTable[];
extern const int SixelGlyphCount;
extern const SixelCompositionEntry SixelCompositionTable[];
extern const int SixelCompositionCount;

// Builds the sixel font's two maps from the generated tables on first use.
#include "teletext/sixel_font.h"

#include <cstdlib>
#include <string>

// Turns the generated hex texts into row patterns and the composition list into a lookup map; both
// maps stay empty until LoadSixelFont has run.
std::map<char32_t, SixelGlyph> SixelFont;
std::map<std::pair<char32_t, char32_t>, char32_t> SixelComposition;

void LoadSixelFont() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    for (int g = 0; g < SixelGlyphCount; ++g) {
        SixelGlyph glyph{};
        const std::string hex = SixelGlyphTable[g].hex;
        // Three digits make a row, so row 1 is digits 3 to 5; a shorter text leaves the remaining
        // rows blank.
        for (size_t r = 0; r < 24 && 3 * r + 3 <= hex.size(); ++r)
            glyph[r] =
                static_cast<uint16_t>(std::strtoul(hex.substr(3 * r, 3).c_str(), nullptr, 16));
        SixelFont[SixelGlyphTable[g].codePoint] = glyph;
    }
    for (int i = 0; i < SixelCompositionCount; ++i) {
        const SixelCompositionEntry& e = SixelCompositionTable[i];
        SixelComposition[{e.base, e.mark}] = e.composed;
    }
}

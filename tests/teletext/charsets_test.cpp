// The teletext character tables and conversions.
#include "teletext/charsets.h"

#include <gtest/gtest.h>

TEST(TeletextCharsets, MosaicMasksAsSextantsAndAsBlocks) {
    struct Case {
        int mask;
        char32_t sextant, block;
    };
    // Mask bits 1 and 2 are the top pair, 4 and 8 the middle, 16 and 32 the bottom. Sextants run
    // from 0x1FB00 for mask 1 but skip 21 and 42, the left and right half blocks, so 20 is 0x1FB13
    // and 22 is 0x1FB14. In the block column, shapes that are no half become shades: 9 (two dots)
    // light, 22 (three) medium, 31 (five) dark.
    const Case cases[] = {
        {0, 0x20, 0x20},       {1, 0x1FB00, 0x258C}, {3, 0x1FB02, 0x2580},  {9, 0x1FB08, 0x2591},
        {20, 0x1FB13, 0x258C}, {21, 0x258C, 0x258C}, {22, 0x1FB14, 0x2592}, {31, 0x1FB1D, 0x2593},
        {41, 0x1FB27, 0x2592}, {42, 0x2590, 0x2590}, {43, 0x1FB28, 0x2592}, {48, 0x1FB2D, 0x2584},
        {62, 0x1FB3B, 0x2593}, {63, 0x2588, 0x2588}, {12, 0x1FB0B, 0x2580},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(MosaicToSextantChar(c.mask), c.sextant);
        EXPECT_EQ(MosaicToBlockChar(c.mask), c.block);
    }
    // Code bit 6 is the bottom right sextant; bit 5 is not a sextant.
    EXPECT_EQ(MosaicMask(0x7F), 63);
    // Bit 5 of 0x21 is dropped, leaving 1; in 0x60 bit 6 moves down to give 32.
    EXPECT_EQ(MosaicMask(0x21), 1);
    EXPECT_EQ(MosaicMask(0x60), 32);
}

TEST(TeletextCharsets, NationalSetsBothWays) {
    EXPECT_EQ(NationalCharToUnicode(0x5B, 1), U'\u00C4');
    EXPECT_EQ(CharToTeletext(U'\u00C4', 1), 0x5B);
    // No round trip here: '#' becomes 0x5F, which set 1 shows as an underscore.
    EXPECT_EQ(CharToTeletext(U'#', 1), 0x5F);
    EXPECT_EQ(NationalCharToUnicode(0x5F, 1), U'_');
    EXPECT_EQ(NationalCharToUnicode(0x23, 0), U'\u00A3');
    EXPECT_EQ(NationalCharToUnicode(0x7F, 3), U'\u25A0');
    EXPECT_EQ(NationalCharToUnicode(0x41, 5), U'A');
    // The English mapping stands for every set, even where the set shows another character.
    EXPECT_EQ(CharToTeletext(U'\u00C4', 0), 0x20);
    // A character with no code of its own turns into a similar one, or into a space as above.
    EXPECT_EQ(CharToTeletext(U'[', 2), '(');
    EXPECT_EQ(CharToTeletext(U'\u00E9', 0), 'e');
    EXPECT_EQ(CharToTeletext(U'\u2588', 0), 0x7F);
    EXPECT_EQ(CharToTeletext(U'\u00A3', 0), 0x23);
    // The second argument can change the set: 0 becomes 7 with 1, while 4 stays 4.
    EXPECT_EQ(NationalSetIndex(0, 1), 7);
    EXPECT_EQ(NationalSetIndex(7, 3), 0);
    EXPECT_EQ(NationalSetIndex(4, 1), 4);
    EXPECT_EQ(NationalCharToUnicode(0x24, NationalSetIndex(0, 1)), U'\u0144');
}

TEST(TeletextCharsets, G2G3AndMarks) {
    EXPECT_EQ(G3CharToUnicode(0x2F, false), U'\u2592');
    EXPECT_EQ(G3CharToUnicode(0x2F, true), U'\u2592');
    EXPECT_EQ(G3CharToUnicode(0x7F, false), U' ');
    // True asks for a plain character in place of the smooth mosaic; codes outside the table, such
    // as 0x1F and 0x7F, give a space either way.
    EXPECT_EQ(G3CharToUnicode(0x20, false), char32_t{0x1FB3C});
    EXPECT_EQ(G3CharToUnicode(0x20, true), U'\u2584');
    EXPECT_EQ(G3CharToUnicode(0x44, true), U'/');
    EXPECT_EQ(G3CharToUnicode(0x60, true), U'\u2580');
    EXPECT_EQ(G3CharToUnicode(0x1F, false), U' ');
    EXPECT_EQ(G2CharToUnicode(0x23), U'\u00A3');
    EXPECT_EQ(G2CharToUnicode(0x7F), U'\u25A0');
    EXPECT_EQ(G2CharToUnicode(0x10), U' ');
    EXPECT_EQ(DiacriticMark(2), U'\u0301');
    EXPECT_EQ(DiacriticMark(15), U'\u030C');
    // Marks run from 1 to 15, and 0 stands for no mark.
    EXPECT_EQ(DiacriticMark(0), 0u);
    EXPECT_EQ(DiacriticMark(16), 0u);
}

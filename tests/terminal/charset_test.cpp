// The character tables: CP437 both ways, PETSCII, ATASCII, Mode 7 and ASCII stand-ins.
#include "terminal/charset.h"

#include <gtest/gtest.h>

namespace {

// Pins sample entries of the conversions between Unicode and the byte sets of older terminals. The
// CP437 test builds its map first and then goes both ways, byte to code point and back through an
// out parameter whose bool result tells whether a byte exists. The other tests call one-way
// converters that return the byte itself, with 0 for the control codes tried here.
TEST(Cp437, BothWays) {
    BuildCp437Map();
    EXPECT_EQ(Cp437ToUnicode(12), U'\u2640');
    EXPECT_EQ(Cp437ToUnicode(1), U'\u263A');
    // Bytes 13 and 27 stay control codes, although 1 and 12 turn into pictures.
    EXPECT_EQ(Cp437ToUnicode(13), 13u);
    EXPECT_EQ(Cp437ToUnicode(27), 27u);
    EXPECT_EQ(Cp437ToUnicode(0), 0u);
    EXPECT_EQ(Cp437ToUnicode(65), 65u);
    EXPECT_EQ(Cp437ToUnicode(128), U'\u00C7');
    EXPECT_EQ(Cp437ToUnicode(176), U'\u2591');
    EXPECT_EQ(Cp437ToUnicode(254), U'\u25A0');
    EXPECT_EQ(Cp437ToUnicode(255), U'\u00A0');
    // Every high byte comes back as itself.
    for (int b = 128; b < 256; ++b) {
        uint8_t back = 0;
        ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b)), back)) << b;
        EXPECT_EQ(back, b);
    }
    // The way back accepts more than the way out gives: U+266A yields 13, while byte 13 above
    // reads as plain 13.
    const std::pair<char32_t, int> glyphs[] = {{0x2022, 7},  {0x25D8, 8},  {0x25CB, 9},
                                               {0x25D9, 10}, {0x266A, 13}, {0x2640, 12}};
    for (auto [cp, byte] : glyphs) {
        uint8_t b = 0;
        EXPECT_TRUE(UnicodeToCp437(cp, b));
        EXPECT_EQ(b, byte);
    }
    uint8_t b = 0;
    EXPECT_FALSE(UnicodeToCp437(0x2190, b));  // the glyph of ESC is never sent as 27
    EXPECT_FALSE(UnicodeToCp437(0x4E2D, b));
}

TEST(CharacterMaps, PetsciiAtasciiMode7) {
    // Letters swap case ranges: 'a' becomes 65, 'Z' becomes 90 + 128 = 218, and an accented e
    // falls back to 69, the code for a plain e.
    EXPECT_EQ(ToPetscii(U'\u00e9'), 69);
    EXPECT_EQ(ToPetscii('Z'), 218);
    EXPECT_EQ(ToPetscii('a'), 65);
    EXPECT_EQ(ToPetscii('|'), 221);
    EXPECT_EQ(ToPetscii('@'), '@');
    EXPECT_EQ(ToPetscii('\\'), '/');
    EXPECT_EQ(ToPetscii(0x2554), 176);
    EXPECT_EQ(ToPetscii(0x2592), 166);
    EXPECT_EQ(ToPetscii(13), 0);
    EXPECT_EQ(ToPetscii(0x4E2D), '?');
    EXPECT_EQ(ToAtascii(0x2592), '#');
    EXPECT_EQ(ToAtascii(0x250C), 17);
    EXPECT_EQ(ToAtascii(0x2588), 160);
    EXPECT_EQ(ToAtascii('{'), '(');
    EXPECT_EQ(ToAtascii('q'), 'q');
    EXPECT_EQ(ToAtascii(127), 0);
    EXPECT_EQ(ToMode7(0x00A3), 96);
    // Byte 96 is the pound sign in this set, so a backtick, 96 in ASCII, has to become an
    // apostrophe.
    EXPECT_EQ(ToMode7('`'), '\'');
    EXPECT_EQ(ToMode7('{'), '(');
    EXPECT_EQ(ToMode7('_'), '-');
    EXPECT_EQ(ToMode7(0x2551), '|');
    EXPECT_EQ(ToMode7(0x2554), '+');
    EXPECT_EQ(ToMode7(7), 0);
}

TEST(CharacterMaps, AsciiFallback) {
    const std::pair<char32_t, char> rows[] = {
        {0x00A0, ' '},  {0x2014, '-'},  {0x2590, '|'}, {0x2560, '+'}, {0x253C, '+'},
        {0x1FB10, '#'}, {0x2026, '.'},  {0x201C, '"'}, {0x2584, '_'}, {0x2190, '<'},
        {0x25BA, '>'},  {0x2019, '\''}, {0x25B2, '^'}, {0x2193, 'v'}, {0x2022, '*'},
        {0x00E5, 'a'},  {0x00EB, 'e'},  {0x00F6, '?'}, {0x2551, '|'}};
    // The cast makes a failure print the code point as a hex number.
    for (auto [cp, c] : rows)
        EXPECT_EQ(AsciiFallback(cp), c) << std::hex << static_cast<uint32_t>(cp);
}

}  // namespace

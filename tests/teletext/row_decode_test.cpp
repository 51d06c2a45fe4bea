// DecodeRow: attributes set at and after their cell, hold mosaics, conceal, the enhanced path,
// and DRCS glyphs as mosaics.
#include "teletext/row_decode.h"

#include <gtest/gtest.h>

#include "teletext/page_store.h"

namespace {

TeletextPage Page(std::initializer_list<int> codes, int64_t row = 1) {
    TeletextPage p;
    ClearPage(p, 0x100, 0);
    int column = 0;
    for (int code : codes) SetCell(p, row, column++, code);
    return p;
}

RowBuffer Decode(const TeletextPage& p, int64_t row = 1, bool blocksOnly = false) {
    RowBuffer b;
    DecodeRow(p, row, b, blocksOnly, 2);
    return b;
}

// An enhancement entry as the interpreter packs it.
uint32_t Effect(int row, int column, int kind, int value, bool oneCell) {
    return static_cast<uint32_t>(row) | static_cast<uint32_t>(column) << 5 |
           static_cast<uint32_t>(kind) << 12 | static_cast<uint32_t>(value) << 19 |
           (oneCell ? 1u << 26 : 0u);
}

}  // namespace

TEST(DecodeRow, TextBeforeAnyCodeAndColourCodesTakeEffectAfterTheirCell) {
    RowBuffer b = Decode(Page({'H', 0x01, 'i', 0x1D, 'x', 0x1C, 'y'}));
    EXPECT_EQ(b[0].character, 'H');
    EXPECT_EQ(b[0].foreground, 7);
    EXPECT_EQ(b[0].background, 0);
    // The red code's own cell is a space still in white; red from the next cell.
    EXPECT_EQ(b[1].character, ' ');
    EXPECT_EQ(b[1].foreground, 7);
    EXPECT_EQ(b[2].foreground, 1);
    // New background takes the last colour from its own cell; black background ends it.
    EXPECT_EQ(b[3].background, 1);
    EXPECT_EQ(b[4].background, 1);
    EXPECT_EQ(b[5].background, 0);
    // Rows that are not enhanced stop at column 39.
    EXPECT_EQ(b[39].character, ' ');
}

TEST(DecodeRow, MosaicsCapitalsHoldAndRelease) {
    RowBuffer b =
        Decode(Page({0x12, 'A', 0x7F, 0x21, 0x1E, 0x35, 0x13, 0x14, 0x1F, 0x15, 0x01, 0x7F}));
    EXPECT_EQ(b[1].character, 'A');  // capitals show through a mosaic run
    EXPECT_EQ(b[1].mosaicMode, 1);
    EXPECT_EQ(b[2].character, 0x2588);
    EXPECT_EQ(b[2].mosaicCode, 0x7F);
    EXPECT_EQ(b[3].character, 0x1FB00);
    EXPECT_EQ(b[4].character, 0x1FB00);  // hold repeats the last mosaic at its own cell
    const int64_t held = b[5].character;
    EXPECT_EQ(b[6].character, held);
    EXPECT_EQ(b[6].mosaicCode, 0x35);
    EXPECT_EQ(b[7].character, held);
    EXPECT_EQ(b[8].character, held);     // the release cell still shows it
    EXPECT_EQ(b[9].character, ' ');      // the next control cell does not
    EXPECT_EQ(b[11].character, 0x25A0);  // 0x7F as text after an alphanumeric colour
    // An alphanumeric colour code resets the held mosaic at its own cell.
    RowBuffer c = Decode(Page({0x1E, 0x11, 0x7F, 0x02, 0x12}));
    EXPECT_EQ(c[3].character, ' ');
    EXPECT_EQ(c[4].character, ' ');
    // Blocks only: no sextant characters.
    RowBuffer d = Decode(Page({0x11, 0x23}), 1, true);
    EXPECT_EQ(d[1].character, 0x2580);
}

TEST(DecodeRow, ConcealEndsAtTheNextColourCodesCell) {
    RowBuffer b = Decode(Page({'a', 'b', 'c', 'd', 'e', 0x18, 'x', 0x03, 'y'}));
    EXPECT_EQ(b[4].conceal, 0);
    EXPECT_EQ(b[5].conceal, 1);
    EXPECT_EQ(b[6].conceal, 1);
    EXPECT_EQ(b[7].conceal, 0);
    EXPECT_EQ(b[8].conceal, 0);
}

TEST(DecodeRow, EnhancedPagesUseRowColoursBasesAndEffectSlots) {
    TeletextPage p = Page({'a', 0x1C, 'b', 0x02, 'c'}, 3);
    p.level25 = 1;
    p.rowColours[3] = 20;
    p.foregroundClutBase = 8;
    p.blackBackgroundSubstitution = 1;
    for (int i = 5; i < 20; ++i) SetCell(p, 3, i, 'z');
    SetCell(p, 3, 12, 0x06);
    p.enhancements = {Effect(3, 10, 0x20, 25, false), Effect(3, 15, 0x20, 27, true),
                      Effect(3, 16, 0x2F, 0x23, false), Effect(3, 45, 0x29, 'Q', false)};
    RowBuffer b = Decode(p, 3);
    EXPECT_EQ(b[0].foreground, 15);
    EXPECT_EQ(b[0].background, 20);
    EXPECT_EQ(b[1].background, 20);  // black background shows the row colour
    EXPECT_EQ(b[4].foreground, 10);
    // Foreground from column 10 up to and including the next colour code's cell.
    EXPECT_EQ(b[9].foreground, 10);
    EXPECT_EQ(b[10].foreground, 25);
    EXPECT_EQ(b[12].foreground, 25);
    EXPECT_EQ(b[13].foreground, 14);
    // A one-cell colour touches its column only; a G2 character replaces the character.
    EXPECT_EQ(b[15].foreground, 27);
    EXPECT_EQ(b[14].foreground, 14);
    EXPECT_EQ(b[16].foreground, 14);
    EXPECT_EQ(b[16].character, 0x00A3);
    // Side panel columns are decoded on enhanced pages, starting afresh at column 40.
    EXPECT_EQ(b[45].character, 'Q');
    EXPECT_EQ(b[44].foreground, 15);
    EXPECT_EQ(b[44].background, 20);
    // Without level 2 the same page decodes as plain Level 1.
    RowBuffer plain;
    DecodeRow(p, 3, plain, false, 1);
    EXPECT_EQ(plain[10].foreground, 2);  // no enhancement, no CLUT base
    EXPECT_EQ(plain[0].background, 0);
}

TEST(DecodeRow, DoubleHeightRowsAndDrcsCoverage) {
    TeletextPage p = Page({}, 5);
    EXPECT_FALSE(RowHasDoubleHeight(p, 5));
    SetCell(p, 5, 39, 0x0D);
    EXPECT_TRUE(RowHasDoubleHeight(p, 5));

    // 40 % of the top-left 6 x 3 pixels (18) sets the sextant: 8 pixels do, 7 don't.
    std::array<uint8_t, 20> glyph{};
    glyph[0] = 0x3F;  // row 0: six pixels
    glyph[2] = 0x30;  // row 1: two more
    EXPECT_EQ(DrcsCharToMosaic(glyph, false), 0x1FB00);
    glyph[2] = 0x20;
    EXPECT_EQ(DrcsCharToMosaic(glyph, false), U' ');

    // A DRCS character from the page store, and the shade when the page is missing.
    ClearPageStore();
    PageStore.emplace_back();
    ClearPage(PageStore.back(), 0x7F0, 0);
    for (int c = 0; c < 20; ++c) SetCell(PageStore.back(), 1, c, 0x7F);  // character 0 full
    TeletextPage user = Page({});
    user.drcsPage = 0x7F0;
    EXPECT_EQ(DrcsToDisplayChar(user, 0x40, false), 0x2588);
    EXPECT_EQ(DrcsToDisplayChar(user, 0x00, false), 0x2592);  // no global DRCS page
    EXPECT_EQ(DrcsToDisplayChar(user, 0x40 + 48, false), 0x2592);
    ClearPageStore();
    EXPECT_EQ(ClutToRgb(user, 1), 0xFF0000u);
    EXPECT_EQ(ClutToRgb(user, 33), 0xFF0000u);
    EXPECT_EQ(ClutToRgb(user, 9), 0x770000u);
}

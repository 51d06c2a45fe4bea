// Sixel page pictures: the cell size, the encoder's exact text, and the canvas pixels of
// mosaics, separated gaps, double-height halves, concealed cells and letters.
#include "teletext/sixel.h"

#include <gtest/gtest.h>

#include <string>

#include "authoring/picture_palette.h"
#include "teletext/page_render_sixel.h"
#include "teletext/page_store.h"
#include "teletext/sixel_font.h"
#include "terminal/output_test_node.h"

namespace {

int Pixel(int x, int y) {
    return PictureCanvas.pixels[static_cast<size_t>(y) * PictureCanvas.width + x];
}

// The image data after the 32 colour registers.
std::string Bands(const std::string& sixel) {
    const size_t last = sixel.find("#31;2;");
    const size_t start = sixel.find_first_not_of("0123456789;", last + 6);
    return sixel.substr(start, sixel.size() - start - 2);
}

TeletextPage BlankPage() {
    TeletextPage p;
    ClearPage(p, 0x100, 0);
    return p;
}

}  // namespace

TEST(Sixel, CellSizeFromScreenAndCellVariables) {
    struct Case {
        int64_t cols, rows;
        const char *cellW, *cellH;
        int width, height;
    };
    const Case cases[] = {
        {80, 24, nullptr, nullptr, 10, 14},  {80, 24, "8", "16", 10, 14},
        {132, 24, nullptr, nullptr, 11, 14}, {80, 24, "3", "200", 10, 14},
        {80, 50, "10", "20", 12, 39},        {40, 8, "8", "16", 4 * 10 / 5, 10},
        {200, 60, "9", "18", 32, 40},
    };
    for (const Case& c : cases) {
        Node node = MakeTestNode();
        node.cols = c.cols;
        node.rows = c.rows;
        if (c.cellW) node.vars["cellW"] = c.cellW;
        if (c.cellH) node.vars["cellH"] = c.cellH;
        const SixelCell size = SixelCellSize(node);
        EXPECT_EQ(size.width, c.width) << c.cols << "x" << c.rows;
        EXPECT_EQ(size.height, c.height) << c.cols << "x" << c.rows;
    }
}

TEST(Sixel, EncoderBandsRunsAndRegisters) {
    PicturePalette.fill(0);
    PicturePalette[7] = 0xFFFFFF;
    struct Case {
        const char* name;
        int width, height;
        void (*draw)();
        std::string bands;
    };
    const Case cases[] = {
        {"colours 0 and 7 in one band", 4, 6, [] { FillPixels(0, 0, 2, 1, 7); },
         "#0}}~~$#7@@\?\?-"},
        {"a run of 100 equal columns", 100, 6, [] { FillPixels(0, 0, 100, 6, 3); }, "#3!100~-"},
        {"runs of up to three written out", 7, 2, [] { FillPixels(3, 1, 4, 1, 1); },
         "#0BBB!4@$#1\?\?\?!4A-"},
        {"two bands, the last one short", 2, 8, [] { FillPixels(0, 6, 1, 2, 2); },
         "#0~~-#0?B$#2B?-"},
    };
    for (const Case& c : cases) {
        ResetPictureCanvas(c.width, c.height);
        c.draw();
        const std::string sixel = EncodeSixel(nullptr);
        EXPECT_EQ(sixel.rfind("\x1bP0;1;0q\"1;1;" + std::to_string(c.width) + ";" +
                                  std::to_string(c.height) + "#0;2;0;0;0#1;2;0;0;0",
                              0),
                  0u)
            << c.name;
        EXPECT_NE(sixel.find("#7;2;100;100;100#8;2;0;0;0"), std::string::npos) << c.name;
        EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\") << c.name;
        EXPECT_EQ(Bands(sixel), c.bands) << c.name;
    }
    // With a page the registers come from its colour map, per cent of 255.
    ResetPictureCanvas(1, 1);
    const TeletextPage page = BlankPage();
    const std::string sixel = EncodeSixel(&page);
    EXPECT_NE(sixel.find("#1;2;100;0;0#2;2;0;100;0"), std::string::npos);
}

TEST(Sixel, PagePixels) {
    TeletextPage p = BlankPage();
    SetCell(p, 1, 0, 0x12);  // green mosaics
    SetCell(p, 1, 1, 0x7F);  // all six
    SetCell(p, 1, 2, 0x1A);  // separated
    SetCell(p, 1, 3, 0x7F);
    SetCell(p, 3, 0, 0x0D);  // double height
    SetCell(p, 3, 1, 'H');
    SetCell(p, 4, 1, 'x');   // the lower half's own codes: not drawn
    SetCell(p, 6, 0, 0x18);  // conceal
    SetCell(p, 6, 1, 'H');
    Node node = MakeTestNode();
    const int covered = RenderPageSixel(node, p, false, 23);
    EXPECT_EQ(covered, 50);  // 400 pixels over 8-pixel cells
    ASSERT_EQ(PictureCanvas.width, 400);
    ASSERT_EQ(PictureCanvas.height, 14 * 24);
    EXPECT_EQ(TakeOutput(node).rfind("\x1bP0;1;0q\"1;1;400;336", 0), 0u);
    const int w = 10, h = 14;
    // The solid mosaic fills its cell; the separated one leaves max(1, w/8) = 1 pixel left and
    // below.
    for (int y = h; y < 2 * h; ++y)
        for (int x = w; x < 2 * w; ++x) ASSERT_EQ(Pixel(x, y), 2) << x << "," << y;
    EXPECT_EQ(Pixel(3 * w, h), 0);
    EXPECT_EQ(Pixel(3 * w + 1, h), 2);
    EXPECT_EQ(Pixel(3 * w + 1, h + h / 3 - 1), 0);
    EXPECT_EQ(Pixel(3 * w + 1, h + h / 3 - 2), 2);
    EXPECT_EQ(Pixel(3 * w + w / 2, h), 0);
    EXPECT_EQ(Pixel(3 * w + w / 2 + 1, h), 2);
    // Double-height "H": both halves hold white pixels; the lower half's own "x" is gone, so the
    // lower cell is the H's bottom: the same columns set in the last rows of both halves as in
    // a normal H.
    auto whiteIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Pixel(x, y) == 7;
        return n;
    };
    EXPECT_GT(whiteIn(w, 3 * h, 2 * w, 4 * h), 0);
    EXPECT_GT(whiteIn(w, 4 * h, 2 * w, 5 * h), 0);
    // Concealed: background only, until revealed.
    EXPECT_EQ(whiteIn(w, 6 * h, 2 * w, 7 * h), 0);
    RenderPageSixel(node, p, true, 23);
    EXPECT_GT(whiteIn(w, 6 * h, 2 * w, 7 * h), 0);
    // The lower half of the double-height H matches a normal H's lower part scaled by two.
    EXPECT_EQ(Pixel(w + 1, 4 * h + h / 2) == 7, Pixel(w + 1, 6 * h + 10) == 7);
}

TEST(Sixel, FontTables) {
    LoadSixelFont();
    EXPECT_EQ(SixelFont.size(), 319u);
    EXPECT_EQ(SixelComposition.size(), 151u);
    EXPECT_EQ((SixelComposition[{U'A', 0x301}]), U'\u00C1');
    EXPECT_EQ((SixelComposition[{U'C', 0x30C}]), U'\u010C');
    for (char32_t c :
         {U' ', U'~', U'\u00A0', U'\u0113', U'\u017E', U'\u20AC', U'\u2588', U'\u25CF'})
        EXPECT_TRUE(SixelFont.count(c)) << static_cast<uint32_t>(c);
    EXPECT_FALSE(SixelFont.count(U'\u0114'));
    for (uint16_t row : SixelFont[U'\u2588']) EXPECT_EQ(row, 0xFFF);
}

TEST(Sixel, DrcsPixelsScaled) {
    ClearPageStore();
    TeletextPage drcs;
    ClearPage(drcs, 0x1F5, 0);
    for (int c = 0; c < 40; ++c) SetCell(drcs, 3, c, 0x40);
    SetCell(drcs, 3, 20, 0x70);  // glyph row 0: pixels 0 and 1
    PageStore.push_back(drcs);
    TeletextPage p = BlankPage();
    p.drcsPage = 0x1F5;
    ResetPictureCanvas(20, 28);
    EXPECT_TRUE(DrawDrcsPixels(p, 0, 0, 10, 14, 0x45, 7, 0));
    EXPECT_FALSE(DrawDrcsPixels(p, 0, 0, 10, 14, 0x05, 7, 0));  // bit 6 clear: the unset GDRCS page
    // Glyph row 0 covers pixel rows 0 and 1 of a 14-row cell (i * 10 / 14 == 0); columns 0-1.
    EXPECT_EQ(Pixel(0, 0), 7);
    EXPECT_EQ(Pixel(1, 1), 7);
    EXPECT_EQ(Pixel(2, 0), 0);
    EXPECT_EQ(Pixel(0, 2), 0);
    // The lower half of a double-height glyph shows glyph rows 5-9: nothing here.
    EXPECT_TRUE(DrawDrcsPixels(p, 10, 14, 10, 14, 0x45, 3, 2));
    EXPECT_EQ(Pixel(10, 14), 0);
    ClearPageStore();
}

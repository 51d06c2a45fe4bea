// The ANSI page renderer: SGR forms by charset and colour depth, one SGR for a run of equal
// cells, mosaics, conceal, the lower half of double-height rows and the side panels.
#include <gtest/gtest.h>

#include "support/node_harness.h"
#include "teletext/page_render.h"
#include "terminal/colour.h"

namespace {

struct RenderTest : ::testing::Test {
    NodeHarness h;
    Node& node = h.Open();
    TeletextPage page;
    void SetUp() override {
        node.ansi = 1;
        ClearPage(page, 0x100, 0);
    }
    // Row 3: blue, new background, white, then the text: white on blue from column 3.
    void WhiteOnBlue(const std::string& text, bool flash = false) {
        SetCell(page, 3, 0, 0x04);
        SetCell(page, 3, 1, 0x1D);
        SetCell(page, 3, 2, 0x07);
        if (flash) SetCell(page, 3, 3, 0x08);
        WriteTextToPage(page, 3, flash ? 4 : 3, text);
    }
    std::string Draw(int64_t first, int64_t last, bool reveal = false, bool panels = false) {
        node.outLen = node.outSent = 0;
        RenderPageAnsi(node, page, 1, 1, reveal, first, last, panels);
        return NodeHarness::Pending(node);
    }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(RenderTest, ColourFormsByCharsetAndDepth) {
    struct Case {
        int64_t charset, mode;
        bool flash;
        const char* sgr;
    } cases[] = {
        {kCharsetUtf8, kColour16, false, "\x1b[0;97;104mAB"},
        {kCharsetCp437, kColour16, false, "\x1b[0;1;37;44mAB"},
        {kCharsetAscii, kColourTrue, false, "\x1b[0;1;37;44mAB"},
        {kCharsetUtf8, kColourTrue, false, "\x1b[0;38;2;255;255;255;48;2;0;0;255mAB"},
        {kCharsetUtf8, kColourTrue, true, "\x1b[0;38;2;255;255;255;48;2;0;0;255;5mAB"},
    };
    for (const Case& c : cases) {
        SetUp();
        node.charset = c.charset;
        node.colourMode = c.mode;
        WhiteOnBlue("AB", c.flash);
        std::string out = Draw(3, 3);
        EXPECT_NE(out.find(c.sgr), std::string::npos) << c.sgr;
        EXPECT_EQ(out.substr(0, 6), "\x1b[1;1H");
        EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m");
    }
}

TEST_F(RenderTest, OneSgrForARunOfEqualCellsAndAgainAtEachRowStart) {
    WhiteOnBlue("HELLO WORLD");
    WhiteOnBlue("HELLO WORLD");
    SetCell(page, 4, 0, 0x07);
    WriteTextToPage(page, 4, 1, "SAME");
    std::string out = Draw(3, 4);
    EXPECT_EQ(Count(out, "\x1b[0;97;104m"), 1u);
    EXPECT_NE(out.find("HELLO WORLD"), std::string::npos);
    // Row 4 starts white on black again even though row 3's cells began that way too.
    EXPECT_EQ(Count(out, "\x1b[0;97;40m"), 2u);
}

TEST_F(RenderTest, TwoSixtySixColoursUseTheNearestXtermIndexes) {
    node.colourMode = kColour256;
    EXPECT_EQ(AnsiColourSpec(node, page, 7, 4), "38;5;" + std::to_string(RgbTo256(0xFFFFFF)) +
                                                    ";48;5;" + std::to_string(RgbTo256(0x0000FF)));
}

TEST_F(RenderTest, ClutEntriesMapToTheNearestCorner) {
    page.clut[20] = 0x0F80;  // orange: nearer yellow than red
    page.clut[21] = 0x0888;  // mid grey: nearer white than black
    page.clut[22] = 0x0300;  // dark red: nearer black
    EXPECT_EQ(ClutToAnsi(page, 5), 5);
    EXPECT_EQ(ClutToAnsi(page, 20), 3);
    EXPECT_EQ(ClutToAnsi(page, 21), 7);
    EXPECT_EQ(ClutToAnsi(page, 22), 0);
    node.colourMode = kColour16;
    EXPECT_EQ(AnsiColourSpec(node, page, 20, 0), "93;40");
    EXPECT_EQ(AnsiColourSpec(node, page, 0, 21), "90;107");
}

TEST_F(RenderTest, MosaicsAreSextantsOnUtf8AndBlocksOnCp437) {
    SetCell(page, 5, 0, 0x17);  // mosaic white
    SetCell(page, 5, 1, 0x7F);  // all six sextants
    SetCell(page, 5, 2, 0x21);  // top left only
    node.charset = kCharsetUtf8;
    std::string utf8 = Draw(5, 5);
    EXPECT_NE(utf8.find("\xe2\x96\x88"), std::string::npos);      // U+2588
    EXPECT_NE(utf8.find("\xf0\x9f\xac\x80"), std::string::npos);  // U+1FB00
    node.charset = kCharsetCp437;
    std::string cp437 = Draw(5, 5);
    EXPECT_NE(cp437.find('\xdb'), std::string::npos);  // CP437 full block
    EXPECT_EQ(cp437.find("\xe2\x96"), std::string::npos);
}

TEST_F(RenderTest, ConcealedCellsAreSpacesUntilRevealed) {
    SetCell(page, 6, 0, 0x18);
    WriteTextToPage(page, 6, 1, "SECRET");
    EXPECT_EQ(Draw(6, 6).find("SECRET"), std::string::npos);
    EXPECT_NE(Draw(6, 6, true).find("SECRET"), std::string::npos);
}

TEST_F(RenderTest, DoubleHeightMosaicsReachIntoTheRowBelowButTextDoesNot) {
    SetCell(page, 21, 0, 0x0D);
    WriteTextToPage(page, 21, 1, "BIG");
    SetCell(page, 21, 4, 0x17);
    SetCell(page, 21, 5, 0x7F);
    WriteTextToPage(page, 22, 0, "HIDDEN");
    std::string out = Draw(21, 22);
    size_t lower = out.find("\x1b[2;1H");  // page row 22, drawn second
    ASSERT_NE(lower, std::string::npos);
    EXPECT_EQ(out.find("HIDDEN"), std::string::npos);
    EXPECT_EQ(out.find("BIG", lower), std::string::npos);
    EXPECT_NE(out.find("\xe2\x96\x88", lower), std::string::npos);
    // Row 23 is never a lower half: row 24 keeps its own text.
    SetCell(page, 23, 0, 0x0D);
    WriteTextToPage(page, 23, 1, "X");
    WriteTextToPage(page, 24, 0, "FASTEXT");
    EXPECT_NE(Draw(23, 24).find("FASTEXT"), std::string::npos);
}

TEST_F(RenderTest, SidePanelsComeFromTheirBufferColumns) {
    page.level25 = 1;
    page.leftPanelColumns = 10;
    std::string with = Draw(2, 2, false, true);
    std::string without = Draw(2, 2, false, false);
    // Every cell of this page is a space in the same colours: the row is one SGR and the width.
    EXPECT_EQ(Count(with, " "), 50u);
    EXPECT_EQ(Count(without, " "), 40u);
}

}  // namespace

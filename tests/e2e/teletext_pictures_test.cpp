// The teletext viewer's picture forms end to end: a python3 caller that answers the probes as a
// sixel terminal decodes its pictures with sixel2png (libsixel-bin) and checks their size and
// cells at 80 and 132 columns; a RIPscrip caller gets the drawing with its fastext mouse regions
// and clicks one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/e2e_caller.h"
#include "support/teletext_files.h"
#include "teletext/enhancements.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"
#include "terminal/rip.h"

namespace {

// Row 2 a mosaic with its top-left sextant only, row 4 a separated full mosaic, row 6 a
// double-height letter over row 7's own text, row 9 concealed text, row 12 the same letter at
// normal height, and at row 14 column 1 DRCS character 5 of page 1F5 (page function 5, read
// after it), whose top glyph row has its two leftmost pixels set. Red and yellow fastext links
// only.
void WritePicturePages(const std::string& folder) {
    std::filesystem::create_directories(folder + "/pages");
    TeletextPage p;
    ClearPage(p, 0x100, 0);
    p.description = "Pictures";
    SetCell(p, 2, 0, 0x17);
    SetCell(p, 2, 1, 0x21);
    SetCell(p, 4, 0, 0x17);
    SetCell(p, 4, 1, 0x1A);
    SetCell(p, 4, 2, 0x7F);
    SetCell(p, 6, 0, 0x0D);
    SetCell(p, 6, 1, 'A');
    WriteTextToPage(p, 7, 10, "HIDDEN");
    SetCell(p, 9, 0, 0x18);
    WriteTextToPage(p, 9, 1, "SECRET");
    SetCell(p, 12, 1, 'A');
    p.fastext = {0x200, 0, 0x300, 0, 0, 0};
    SetLevel25Link(p, 3, 0x1F5);
    ASSERT_TRUE(SetEnhancementAt(p, 14, 1, 0x2D, 0x45));
    WriteEnhancementLines(p);
    ASSERT_TRUE(WritePageFile(p, folder + "/pages/a.tti"));

    TeletextPage drcs;
    ClearPage(drcs, 0x1F5, 0);
    drcs.pageFunction = 5;
    for (int c = 0; c < 40; ++c) SetCell(drcs, 3, c, 0x40);
    SetCell(drcs, 3, 20, 0x70);
    ASSERT_TRUE(WritePageFile(drcs, folder + "/pages/b.tti"));
}

struct PicturesE2e : ::testing::Test {
    Board board;
    void SetUp() override {
        WritePicturePages(board.dir.path);
        ASSERT_TRUE(board.StartSeeded([](BoardDb& db) {
            db.User(11, "Sixelwide", 50);
            db.User(12, "Sixelnarrow", 50);
        }));
    }
};

TEST_F(PicturesE2e, SixelCallersDecodeThePagePicture) {
    if (RunProcessAndWait({"sh", "-c", "command -v sixel2png"}) != 0)
        GTEST_SKIP() << "sixel2png (libsixel-bin) missing";
    struct Case {
        const char* handle;
        int columns, cellW, cellH;
    };
    // 8 x 16 character cells: 10 x 14 page cells on 80 columns, 11 x 14 on 132.
    for (const Case& c : {Case{"Sixelnarrow", 80, 10, 14}, Case{"Sixelwide", 132, 11, 14}}) {
        std::string output;
        int rc = RunProcessAndWait(
            {"/usr/bin/python3", ORVIK_SOURCE_DIR "/tests/e2e/teletext_sixel.py",
             std::to_string(board.port), c.handle, kCallerPassword, std::to_string(c.columns),
             std::to_string(c.cellW), std::to_string(c.cellH), board.dir.path},
            &output);
        EXPECT_EQ(rc, 0) << c.columns << ": " << output;
        EXPECT_NE(output.find("sixel: ok"), std::string::npos) << output;
    }
}

TEST_F(PicturesE2e, RipCallersGetTheDrawingAndClickAFastextQuarter) {
    Caller c;
    c.name = "rip";
    ASSERT_TRUE(c.Connect(board.port, Probes::kRipCursorEnter));
    ASSERT_TRUE(c.Join("Ripreader"));
    ASSERT_TRUE(c.Answer("T", "!|*"));
    c.Rest(1000);
    const std::string drawing = c.client.received;
    auto region = [](int quarter, const char* key) {
        return "|1M00" + RipMegaNum(160 * quarter) + RipMegaNum(322) +
               RipMegaNum(160 * quarter + 159) + RipMegaNum(349) + "1000000" + key;
    };
    EXPECT_NE(drawing.find(region(0, "R")), std::string::npos);
    EXPECT_NE(drawing.find(region(2, "Y")), std::string::npos);
    EXPECT_EQ(drawing.find(region(1, "G")), std::string::npos);
    EXPECT_EQ(drawing.find(region(3, "C")), std::string::npos);
    EXPECT_EQ(drawing.find("Type a page number"), std::string::npos);
    // The DRCS glyph's top row as one white one-pixel bar, 2 pixels into cell (1, 14).
    EXPECT_NE(drawing.find("|S01" + RipMegaNum(7) + "|B" + RipMegaNum(18) + RipMegaNum(198) +
                           RipMegaNum(19) + RipMegaNum(198)),
              std::string::npos);
    // The red region's host text: page 200, which the board makes up as missing (its own red
    // link, 100, gets a region).
    ASSERT_TRUE(c.Answer("R", "!|*"));
    c.Rest(1000);
    EXPECT_NE(c.client.received.find(region(0, "R")), std::string::npos);
    EXPECT_NE(c.client.received.find(region(1, "G")), std::string::npos);
    ASSERT_TRUE(c.Answer("Q", "Main "));
}

}  // namespace

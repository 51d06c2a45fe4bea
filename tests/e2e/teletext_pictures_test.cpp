// The teletext viewer's picture forms end to end: a python3 caller that answers the probes as a
// sixel terminal decodes its pictures with sixel2png (libsixel-bin) and checks their size and
// cells at 80 and 132 columns; a RIPscrip caller gets the drawing with its fastext mouse regions
// and clicks one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/e2e_caller.h"
#include "terminal/rip.h"

namespace {

// Row 2 a mosaic with its top-left sextant only, row 4 a separated full mosaic, row 6 a
// double-height letter over row 7's own text, row 9 concealed text, row 12 the same letter at
// normal height. Red and yellow fastext links only.
void WritePicturePage(const std::string& folder) {
    std::filesystem::create_directories(folder + "/pages");
    std::ofstream(folder + "/pages/pictures.tti") << "DE,Pictures\r\nPN,10000\r\n"
                                                  << "OL,2,\x1bW!\r\n"
                                                  << "OL,4,\x1bW\x1bZ\x7f\r\n"
                                                  << "OL,6,\x1bMA\r\n"
                                                  << "OL,7,          HIDDEN\r\n"
                                                  << "OL,9,\x1bXSECRET\r\n"
                                                  << "OL,12, A\r\n"
                                                  << "FL,200,0,300,0,0,0\r\n";
}

struct PicturesE2e : ::testing::Test {
    Board board;
    void SetUp() override {
        WritePicturePage(board.dir.path);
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
    // The red region's host text: page 200, which the board makes up as missing (its own red
    // link, 100, gets a region).
    ASSERT_TRUE(c.Answer("R", "!|*"));
    c.Rest(1000);
    EXPECT_NE(c.client.received.find(region(0, "R")), std::string::npos);
    EXPECT_NE(c.client.received.find(region(1, "G")), std::string::npos);
    ASSERT_TRUE(c.Answer("Q", "Main "));
}

}  // namespace

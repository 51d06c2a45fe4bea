// The bytes end-to-end callers received for a page, replayed through a headless xterm
// (npm @xterm/headless, tests/e2e/xterm): the colours, flash, mosaics and double height as a
// real terminal's cells hold them, for UTF-8 callers in 16 colours and truecolour and for a
// CP437 caller; and a Level 2.5 page with a POP object on a page read after it, in truecolour.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "support/e2e_caller.h"
#include "support/teletext_files.h"
#include "support/xterm_replay.h"
#include "teletext/enhancements.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"

namespace {

bool ReplayReady() {
    return XtermReplayReady();
}

// Row 3 white on blue, row 5 mosaics, row 7 flashing, row 21 double height with a mosaic
// (row 22 its lower half, its own text hidden), row 23 double height too (not drawn twice).
void WritePage(const std::string& folder) {
    std::filesystem::create_directories(folder + "/pages");
    std::ofstream(folder + "/pages/colours.tti") << "DE,Colours\r\nPN,30000\r\n"
                                                 << "OL,3,\x1b"
                                                    "D\x1b]\x1bGWHITE ON BLUE\r\n"
                                                 << "OL,5,\x1bW\x7f!\r\n"
                                                 << "OL,7,\x1bHFLASH\r\n"
                                                 << "OL,21,\x1bM\x1bW\x7f\r\n"
                                                 << "OL,22,LOWER TEXT\r\n"
                                                 << "OL,23,\x1bM\x1bW\x7f\r\n";
}

// Page 301: a full-screen colour (cyan, row 0), full row colours (blue), row 2 red, a yellow
// foreground from column 5 of row 3 over its text, G0 e with an acute, a G2 and a G3 character on
// row 4, and an active object of the POP page 1F0 (read later, from b.tti) that writes a green O at
// row 6, column 12.
void WriteLevel25Pages(const std::string& folder) {
    TeletextPage page;
    ClearPage(page, 0x301, 0);
    WriteTextToPage(page, 3, 0, "LEVEL TWO FIVE");
    page.screenColour = 6;
    page.defaultRowColour = 4;
    ResetRowColours(page);
    ASSERT_TRUE(SetEnhancementAt(page, 2, -1, 0, 1));
    ASSERT_TRUE(SetEnhancementAt(page, 3, 5, 0x20, 3));
    ASSERT_TRUE(SetEnhancementAt(page, 4, 1, 0x32, 'e'));
    ASSERT_TRUE(SetEnhancementAt(page, 4, 2, 0x2F, 0x23));
    ASSERT_TRUE(SetEnhancementAt(page, 4, 3, 0x2B, 0x30));
    page.triplets.push_back(static_cast<uint32_t>(page.triplets.size()) << 18 |
                            PackTriplet(46, 0x04, 10));
    page.triplets.push_back(static_cast<uint32_t>(page.triplets.size()) << 18 |
                            PackTriplet(48, 0x11, 0));
    SetLevel25Link(page, 1, 0x1F0);
    WriteEnhancementLines(page);
    ASSERT_TRUE(WritePageFile(page, folder + "/pages/a.tti"));
    ASSERT_TRUE(WritePageFile(
        ActiveObjectPage(
            0x1F0, {PackTriplet(40, 0x15, 0), PackTriplet(2, 0x29, 'O'), PackTriplet(2, 0x20, 2)}),
        folder + "/pages/b.tti"));
}

using Screen = XtermScreen;

struct XtermE2e : ::testing::Test {
    Board board;
    void SetUp() override {
        if (!ReplayReady()) GTEST_SKIP() << "node or npm missing: no headless xterm";
        WritePage(board.dir.path);
        WriteLevel25Pages(board.dir.path);
        ASSERT_TRUE(board.StartSeeded([](BoardDb& db) {
            db.User(11, "Sixteen", 50);
            db.User(12, "Truecolour", 50);
            db.User(13, "Pcuser", 50);
            db.Exec("UPDATE users SET colours = 1, charset = 0 WHERE id = 11");
            db.Exec("UPDATE users SET colours = 3, charset = 0 WHERE id = 12");
            db.Exec("UPDATE users SET colours = 1, charset = 1 WHERE id = 13");
        }));
    }
    // Logs on, opens the page and gives the raw bytes of that draw and the replayed screen.
    Screen View(const std::string& handle, bool latin1, std::string* raw,
                const std::string& page = "300") {
        Caller c;
        c.name = handle;
        EXPECT_TRUE(c.Connect(board.port, Probes::kXterm));
        EXPECT_TRUE(c.LogOn(handle));
        EXPECT_TRUE(c.Answer("T", "back to the BBS"));
        c.Drop();
        // Each digit redraws the status panel; the page's own draw starts with its header.
        EXPECT_TRUE(c.Answer(page, "P" + page));
        EXPECT_TRUE(c.See("back to the BBS"));
        c.Rest(300);
        *raw = c.client.received;
        std::string file = board.dir.path + "/" + handle + page + ".bin";
        std::ofstream(file, std::ios::binary) << *raw;
        Screen rows = ReplayThroughXterm(file, 80, 24, latin1);
        EXPECT_EQ(rows.size(), 24u);
        return rows;
    }
    static std::string RowText(const Screen& s, int y, int from, int count) {
        return XtermRowText(s, y, from, count);
    }
};

TEST_F(XtermE2e, SixteenColoursOnUtf8) {
    std::string raw;
    Screen s = View("Sixteen", false, &raw);
    ASSERT_EQ(s.size(), 24u);
    EXPECT_EQ(RowText(s, 3, 3, 13), "WHITE ON BLUE");
    EXPECT_EQ(s[3][3], Screen::parse(R"(["W","p",15,"p",12,0,0])"));
    // One SGR for the run of equal cells.
    EXPECT_NE(raw.find("\x1b[0;97;104mWHITE ON BLUE"), std::string::npos);
    EXPECT_EQ(s[5][1][0], "\u2588");
    EXPECT_EQ(s[5][2][0], "\U0001FB00");
    EXPECT_EQ(s[7][1][5], 1);  // flashing
    // Row 22 is the lower half of row 21: the mosaic again, not its own text.
    EXPECT_EQ(s[21][2][0], "\u2588");
    EXPECT_EQ(s[22][2][0], "\u2588");
    EXPECT_EQ(RowText(s, 22, 0, 40).find("LOWER"), std::string::npos);
    // Row 23 shows its own double-height mosaic; nothing below it is drawn as its lower half.
    EXPECT_EQ(s[23][2][0], "\u2588");
    EXPECT_EQ(raw.find("\x1b[25;1H\x1b[0;"), std::string::npos);
}

TEST_F(XtermE2e, TruecolourWithAndWithoutFlash) {
    std::string raw;
    Screen s = View("Truecolour", false, &raw);
    ASSERT_EQ(s.size(), 24u);
    EXPECT_EQ(s[3][3], Screen::parse(R"(["W","r",16777215,"r",255,0,0])"));
    EXPECT_NE(raw.find("\x1b[0;38;2;255;255;255;48;2;0;0;255mWHITE"), std::string::npos);
    EXPECT_EQ(s[7][1], Screen::parse(R"(["F","r",16777215,"r",0,1,0])"));
    EXPECT_NE(raw.find("\x1b[0;38;2;255;255;255;48;2;0;0;0;5mFLASH"), std::string::npos);
}

TEST_F(XtermE2e, Cp437CallersGetBoldColoursAndBlockBytes) {
    std::string raw;
    Screen s = View("Pcuser", true, &raw);
    ASSERT_EQ(s.size(), 24u);
    EXPECT_EQ(s[3][3], Screen::parse(R"(["W","p",7,"p",4,0,1])"));
    EXPECT_NE(raw.find("\x1b[0;1;37;44mWHITE ON BLUE"), std::string::npos);
    EXPECT_EQ(s[5][1][0], "\u00db");  // byte 0xDB, CP437's full block
    EXPECT_EQ(raw.find("\xf0\x9f\xac"), std::string::npos);
}

TEST_F(XtermE2e, Level25ColoursCharactersAndAPopObjectInTruecolour) {
    std::string raw;
    Screen s = View("Truecolour", false, &raw, "301");
    ASSERT_EQ(s.size(), 24u);
    auto cell = [&](int y, int x, const char* ch, int fg, int bg) {
        EXPECT_EQ(s[y][x], Screen::array({ch, "r", fg, "r", bg, 0, 0})) << y << "," << x;
    };
    constexpr int kWhite = 0xFFFFFF, kBlue = 0x0000FF, kRed = 0xFF0000, kYellow = 0xFFFF00,
                  kGreen = 0x00FF00;
    EXPECT_EQ(s[0][0][4], 0x00FFFF);  // the full-screen colour behind black
    cell(1, 20, " ", kWhite, kBlue);  // the full row colour
    cell(2, 20, " ", kWhite, kRed);   // row 2's own colour
    cell(3, 0, "L", kWhite, kBlue);
    cell(3, 4, "L", kWhite, kBlue);
    cell(3, 6, "T", kYellow, kBlue);  // yellow from column 5 on
    cell(3, 13, "E", kYellow, kBlue);
    EXPECT_EQ(s[4][1][0], "e\u0301");
    EXPECT_EQ(s[4][2][0], "\u00a3");      // G2 0x23
    EXPECT_EQ(s[4][3][0], "\U0001FB47");  // G3 0x30
    cell(6, 12, "O", kGreen, kBlue);
}

}  // namespace

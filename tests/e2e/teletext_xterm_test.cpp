// The bytes end-to-end callers received for a page, replayed through a headless xterm
// (npm @xterm/headless, tests/e2e/xterm): the colours, flash, mosaics and double height as a
// real terminal's cells hold them, for UTF-8 callers in 16 colours and truecolour and for a
// CP437 caller.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "support/e2e_caller.h"

namespace {

const std::string kXtermFolder = ORVIK_SOURCE_DIR "/tests/e2e/xterm";

// npm ci/install once per run when node is there; false when the replay can't run.
bool ReplayReady() {
    static int ready = -1;
    if (ready < 0) {
        ready = RunProcessAndWait({"sh", "-c", "command -v node && command -v npm"}) == 0;
        if (ready && !std::filesystem::exists(kXtermFolder + "/node_modules/@xterm/headless"))
            ready = RunProcessAndWait({"npm", "install", "--prefix", kXtermFolder, "--no-audit",
                                       "--no-fund"}) == 0;
    }
    return ready == 1;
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

using Screen = nlohmann::json;

struct XtermE2e : ::testing::Test {
    Board board;
    void SetUp() override {
        if (!ReplayReady()) GTEST_SKIP() << "node or npm missing: no headless xterm";
        WritePage(board.dir.path);
        ASSERT_TRUE(board.StartSeeded([](BoardDb& db) {
            db.User(11, "Sixteen", 50);
            db.User(12, "Truecolour", 50);
            db.User(13, "Pcuser", 50);
            db.Exec("UPDATE users SET colours = 1, charset = 0 WHERE id = 11");
            db.Exec("UPDATE users SET colours = 3, charset = 0 WHERE id = 12");
            db.Exec("UPDATE users SET colours = 1, charset = 1 WHERE id = 13");
        }));
    }
    // Logs on, opens page 300 and gives the raw bytes of that draw and the replayed screen.
    Screen View(const std::string& handle, bool latin1, std::string* raw) {
        Caller c;
        c.name = handle;
        EXPECT_TRUE(c.Connect(board.port, Probes::kXterm));
        EXPECT_TRUE(c.LogOn(handle));
        EXPECT_TRUE(c.Answer("T", "back to the BBS"));
        c.Drop();
        // Each digit redraws the status panel; the page's own draw starts with its header.
        EXPECT_TRUE(c.Answer("300", "P300"));
        EXPECT_TRUE(c.See("back to the BBS"));
        c.Rest(300);
        *raw = c.client.received;
        std::string file = board.dir.path + "/" + handle + ".bin";
        std::ofstream(file, std::ios::binary) << *raw;
        std::vector<std::string> args = {"node", kXtermFolder + "/replay.js", file, "80", "24"};
        if (latin1) args.push_back("latin1");
        std::string out;
        EXPECT_EQ(RunProcessAndWait(args, &out), 0) << out;
        Screen rows = Screen::array();
        size_t at = 0;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            if (end > at) rows.push_back(Screen::parse(out.substr(at, end - at)));
            at = end + 1;
        }
        EXPECT_EQ(rows.size(), 24u);
        return rows;
    }
    static std::string RowText(const Screen& s, int y, int from, int count) {
        std::string t;
        for (int x = from; x < from + count; ++x) t += s[y][x][0].get<std::string>();
        return t;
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

}  // namespace

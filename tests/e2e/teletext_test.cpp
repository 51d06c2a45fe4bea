// The teletext viewer end to end: a caller at the main menu opens the service with T, types
// page numbers, follows links, turns subpages, and leaves with Q; and the Mode 7 and plain
// forms as their callers receive them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/e2e_caller.h"

namespace {

// Pages of the fixture: the index with its links, a three-subpage carousel with a short cycle
// (a double-height code on row 5 and a concealed row 8), and a plain page.
void WriteFixturePages(const std::string& folder) {
    std::filesystem::create_directories(folder + "/pages");
    std::ofstream(folder + "/pages/index.tti")
        << "DE,The index\r\nPN,10000\r\nOL,1,ORVIK TEST INDEX\r\nFL,123,199,200,102,0,0\r\n";
    std::ofstream carousel(folder + "/pages/carousel.tti");
    carousel << "DE,A carousel\r\nCT,2,T\r\n";
    const char* names[3] = {"ONE", "TWO", "THREE"};
    for (int i = 0; i < 3; ++i)
        carousel << "PN,1230" << i + 1 << "\r\nOL,4,SUBPAGE " << names[i]
                 << "\r\nOL,5,\x1bMBIG\r\nOL,8,\x1bXSECRET ROW\r\n";
    carousel.close();
    std::ofstream(folder + "/pages/plain.tti")
        << "DE,Two hundred\r\nPN,20000\r\nOL,5,TWO HUNDRED\r\n";
}

struct TeletextE2e : ::testing::Test {
    Board board;
    void SetUp() override {
        WriteFixturePages(board.dir.path);
        ASSERT_TRUE(board.Start());
    }
};

TEST_F(TeletextE2e, AnAnsiCallerReadsFollowsLinksAndLeaves) {
    Caller c;
    c.name = "ansi";
    ASSERT_TRUE(c.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(c.Join("Pagereader"));
    ASSERT_TRUE(c.Answer("T", "ORVIK TEST INDEX"));
    ASSERT_TRUE(c.WaitFor("back to the BBS"));
    std::string raw = c.client.received;
    EXPECT_NE(raw.find("\x1b[2;44H"), std::string::npos);
    EXPECT_NE(raw.find("\x1b[15;44H"), std::string::npos);
    EXPECT_NE(raw.find("\x1b[?25l"), std::string::npos);

    ASSERT_TRUE(c.Answer("1", "Type a page number: 1__"));
    ASSERT_TRUE(c.Answer("\x7f", "Type a page number: ___"));
    ASSERT_TRUE(c.Answer("102", "Page directory"));
    EXPECT_TRUE(c.WaitFor("A carousel"));
    EXPECT_TRUE(c.WaitFor("Two hundred"));

    ASSERT_TRUE(c.Answer("I", "ORVIK TEST INDEX"));
    ASSERT_TRUE(c.Answer("Y", "TWO HUNDRED"));
    ASSERT_TRUE(c.Answer("-", "Times are the server's own."));  // the clock, a live page
    ASSERT_TRUE(c.Answer("+", "TWO HUNDRED"));
    ASSERT_TRUE(c.Answer("I", "ORVIK TEST INDEX"));
    ASSERT_TRUE(c.Answer("R", "SUBPAGE ONE"));
    EXPECT_EQ(c.Screen().find("SECRET ROW"), std::string::npos);
    ASSERT_TRUE(c.Answer("?", "SECRET ROW"));
    ASSERT_TRUE(c.Answer("]", "SUBPAGE TWO"));
    ASSERT_TRUE(c.Answer("[", "SUBPAGE ONE"));
    // The carousel turns by itself within its two seconds ...
    ASSERT_TRUE(c.Expect("SUBPAGE TWO", 4000));
    // ... and stands still on hold.
    ASSERT_TRUE(c.Answer("H", "HOLD"));
    c.Drop();
    EXPECT_EQ(c.Rest(3000).find("SUBPAGE"), std::string::npos);

    c.Drop();
    ASSERT_TRUE(c.Answer("E", "https://edit.tf/#0:"));
    {
        // The link carries the page shown: 1000 cells of 7 bits in base64url.
        c.Rest(500);  // the rest of the link
        std::string screen = c.client.received;
        size_t at = screen.find("https://edit.tf/#0:") + 19;
        ASSERT_GE(screen.size(), at + 1167);
        const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string bits;
        for (size_t i = 0; i < 1167; ++i) {
            size_t v = alphabet.find(screen[at + i]);
            ASSERT_NE(v, std::string::npos) << i;
            for (int b = 5; b >= 0; --b) bits += (v >> b) & 1 ? '1' : '0';
        }
        std::string row4;
        for (int col = 0; col < 40; ++col) {
            int code = std::stoi(bits.substr(static_cast<size_t>(4 * 40 + col) * 7, 7), nullptr, 2);
            row4 += static_cast<char>(code);
        }
        EXPECT_EQ(row4.rfind("SUBPAGE ", 0), 0u) << row4;  // whichever subpage H held
    }
    ASSERT_TRUE(c.Answer("Q", "Main "));
    EXPECT_NE(c.client.received.find("\x1b[?25h"), std::string::npos);
    BoardDb db(board.dir.path);
    EXPECT_GE(db.Int("SELECT n FROM ustats WHERE key = 'pages'"), 5);
}

TEST_F(TeletextE2e, APlainCallerGetsLinesAndAPrompt) {
    Caller c;
    c.name = "plain";
    ASSERT_TRUE(c.Connect(board.port, Probes::kXtermPlain));
    ASSERT_TRUE(c.Join("Plainreader"));
    ASSERT_TRUE(c.Answer("T", "Page (Q to quit): "));
    EXPECT_NE(c.Screen().find("ORVIK TEST INDEX"), std::string::npos);
    ASSERT_TRUE(c.Answer("200\r", "TWO HUNDRED"));
    ASSERT_TRUE(c.WaitFor("Page (Q to quit): "));
    for (const char* line : {"999\r", "\r", "abc\r"}) {
        ASSERT_TRUE(c.Answer(line, "Page (Q to quit): ")) << line;
        EXPECT_NE(c.Screen().find("TWO HUNDRED"), std::string::npos) << line;
    }
    ASSERT_TRUE(c.Answer("1a0\r", "Page 1A0 not found"));
    ASSERT_TRUE(c.Answer("q\r", "Main "));
}

TEST(TeletextMode7E2e, AMode7CallerGetsThePageCodes) {
    Board board;
    WriteFixturePages(board.dir.path);
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) { db.User(11, "Seventh", 50); }));
    std::string output;
    int rc = RunProcessAndWait({"/usr/bin/python3", ORVIK_SOURCE_DIR "/tests/e2e/teletext_mode7.py",
                                std::to_string(board.port), "Seventh", kCallerPassword},
                               &output);
    EXPECT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("mode7: ok"), std::string::npos) << output;
}

}  // namespace

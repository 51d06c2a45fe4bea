// The viewdata keypad, frames on the wire, the status line, the wall frame and response frames.
#include "teletext/viewdata.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/database.h"
#include "core/settings.h"
#include "platform/files.h"
#include "support/node_harness.h"
#include "support/temp_db.h"
#include "teletext/page_store.h"
#include "teletext/response_frames.h"
#include "teletext/videotex_callers.h"

namespace {

// A page of n frames with a line of text on row 1 of each.
void AddPage(int64_t number, int frames, const std::string& text) {
    for (int f = 0; f < frames; ++f) {
        PageStore.emplace_back();
        TeletextPage& p = PageStore.back();
        ClearPage(p, number, CountSubpages(number));
        WriteTextToPage(p, 1, 0, text + static_cast<char>('a' + f));
        SetCell(p, 2, 0, 0x01);  // a control code goes out as ESC A
    }
    SortPageStore();
}

class ViewdataTest : public ::testing::Test {
  protected:
    TempDb db;
    NodeHarness h;
    Node* node = nullptr;
    void SetUp() override {
        ASSERT_TRUE(db.Open());
        ClearPageStore();
        BoardSettings.name = "Test Board";
        BoardSettings.start_page = 0x100;
        AddPage(0x100, 1, "Index ");
        AddPage(0x200, 3, "Three ");
        PageStore.emplace_back();
        ClearPage(PageStore.back(), 0x300, 0);
        PageStore.back().links[2] = 0x200;
        PageStore.back().fastext[3] = 0x100;  // cyan: key 4
        SortPageStore();
        node = &h.Open(kConnViewdata, "10.0.0.9", "viewdata");
        StartViewdataCaller(*node);
        Take();
    }
    void TearDown() override { ClearPageStore(); }
    std::string Take() {
        std::string out = NodeHarness::Pending(*node);
        node->outLen = node->outSent = 0;
        return out;
    }
    void Keys(const std::string& keys) {
        for (char c : keys) ViewdataKeypad(*node, static_cast<uint8_t>(c));
    }
    // The 38 status characters after the cursor moves to row 23 and the white code.
    static std::string Status(const std::string& out) {
        const std::string start = "\x1e" + std::string(23, '\n') + "\x1bG";
        const size_t at = out.rfind(start);
        if (at == std::string::npos) return "<none>";
        std::string s = out.substr(at + start.size(), 38);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

}  // namespace

TEST_F(ViewdataTest, TheFirstFrameAndItsWireForm) {
    ViewdataTest::TearDown();
    AddPage(0x100, 1, "Index ");
    node->page = 0x123;
    GoToViewdataFrame(*node, 0x100, false);
    const std::string out = Take();
    ASSERT_GE(out.size(), 2u + 960u + 1u);
    EXPECT_EQ(out.substr(0, 2), "\x0c\x14");
    EXPECT_EQ(out.back(), '\x1e');
    EXPECT_EQ(out.substr(2, 6), "\x1bG100a");  // frame name over columns 1-4 of row 0
    EXPECT_NE(out.find("Index a"), std::string::npos);
    EXPECT_NE(out.find("\x1b"
                       "A"),
              std::string::npos);
    EXPECT_EQ(Var(*node, "route0"), "256");
    const auto lines = CaughtLog::Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "node 1: viewdata caller from 10.0.0.9"),
              lines.end());
}

TEST_F(ViewdataTest, KeypadCodesFramesRoutesAndHistory) {
    Keys("*200#");
    EXPECT_EQ(node->page, 0x200);
    EXPECT_NE(Take().find("200a"), std::string::npos);
    Keys("#");
    EXPECT_NE(Take().find("Three b"), std::string::npos);
    Keys("#");
    EXPECT_NE(Take().find("Three c"), std::string::npos);
    Keys("#");  // past the last frame: frame a again
    EXPECT_NE(Take().find("Three a"), std::string::npos);
    EXPECT_EQ(node->pageHistory, "100,");

    Keys("*300_");  // "_" counts as "#"
    Take();
    Keys("2");  // a route from a link
    EXPECT_EQ(node->page, 0x200);
    Keys("*#");
    EXPECT_EQ(node->page, 0x300);
    Keys("4");  // the cyan fastext link stands in for route 4
    EXPECT_EQ(node->page, 0x100);
    EXPECT_EQ(node->pageHistory, "300,200,100,");
    Keys("*#*#*#");
    EXPECT_EQ(node->page, 0x100);
    Take();
    Keys("*#");  // an empty history only blanks the status line
    EXPECT_EQ(Status(Take()), "");
    EXPECT_EQ(node->page, 0x100);

    Keys("#");  // one frame with route 0 set to the index
    // The status line holds 38 characters; the rest of a longer text is cut.
    EXPECT_EQ(Status(Take()),
              std::string("End of page. * and a number for another.").substr(0, 38));
}

TEST_F(ViewdataTest, CodeEntryTheStatusLineAndGoodbye) {
    Keys("*12345");
    EXPECT_EQ(Status(Take()), "*12345");
    Keys("6");  // a seventh character is not taken, not even shown
    EXPECT_EQ(Take(), "");
    Keys("#");
    EXPECT_EQ(Status(Take()), "No such page: 12345");
    Keys("**");
    EXPECT_EQ(node->viewdataCode, "*");
    Keys("\x08");
    EXPECT_EQ(node->viewdataCode, "");
    Keys("*00");  // redraws at once
    const std::string redraw = Take();
    EXPECT_EQ(redraw.substr(redraw.size() > 970 ? redraw.size() - 970 : 0, 2).size(), 2u);
    EXPECT_NE(redraw.find("\x0c\x14"), std::string::npos);
    EXPECT_TRUE(node->viewdataCode.empty());

    ViewdataKeypad(*node, 0xAA);  // "*" with bit 7 set
    EXPECT_EQ(node->viewdataCode, "*");
    Keys("\x08");
    Keys("9");
    EXPECT_EQ(Status(Take()), "Page 9");
    Keys("99");
    EXPECT_EQ(Status(Take()), "No such page");
    Keys("*555#");
    EXPECT_EQ(Status(Take()), "Page 555 not available");
    // The status line writes 38 cells after the white code: column 39 is never written.
    std::string longText(60, 'x');
    ShowViewdataStatus(*node, longText);
    const std::string out = Take();
    const size_t start = out.find("\x1bG");
    EXPECT_EQ(out.substr(start + 2, 39), std::string(38, 'x') + "\x1e");

    Keys("*90#");
    EXPECT_NE(Take().find("Goodbye from Test Board"), std::string::npos);
    EXPECT_TRUE(node->hangingUp);
}

TEST_F(ViewdataTest, TheWallFrameWritesAOneliner) {
    Keys("*161#");
    std::string out = Take();
    EXPECT_NE(out.find("Write on the wall"), std::string::npos);
    EXPECT_EQ(node->viewdataEntry, 1);
    Keys("#");  // an empty name does nothing
    EXPECT_EQ(node->viewdataEntry, 1);
    Keys("Bob#Hi there");
    EXPECT_EQ(node->viewdataEntry, 2);
    Keys("\x7f");
    EXPECT_EQ(Var(*node, "vdText"), "Hi ther");
    Keys("e#");
    EXPECT_EQ(QueryText("SELECT name || '|' || text FROM oneliners"), "Bob (vd)|Hi there");
    EXPECT_EQ(node->page, 0x160);
    EXPECT_EQ(node->pageHistory, "100,");  // the wall's move to 160 is not remembered
}

TEST_F(ViewdataTest, ResponseFramesPostMailOrLog) {
    ExecSql("INSERT INTO users(handle, pass, level) VALUES('Boss', '', 100)");
    ExecSql("INSERT INTO users(handle, pass, level) VALUES('Ann', '', 20)");
    struct Case {
        std::string action;
        std::string answers;
        std::string check;  // SQL whose answer is "1"
        bool logged;
    };
    const Case cases[] = {
        {"mail,Ann", "Zed#hello#",
         "SELECT COUNT(*) FROM mail WHERE touser = 2 AND fromname = 'Zed (viewdata)'", false},
        {"mail,nobody", "Zed#hi#", "SELECT COUNT(*) FROM mail WHERE touser = 1", false},
        {"wall", "Zed#a wall line#", "SELECT COUNT(*) FROM oneliners WHERE text = 'a wall line'",
         false},
        {"post,99", "Zed#to no area#",
         "SELECT COUNT(*) = 0 FROM messages WHERE body LIKE '%no area%'", true},
        {"", "Zed#just log#", "SELECT 1", true},
    };
    int64_t number = 0x400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        PageStore.emplace_back();
        ClearPage(PageStore.back(), number, 0);
        PageStore.back().description = "Contact us";
        ResponseFrame& frame = ResponseFrames[number];
        frame.fields = {{3, 5, 40, "Name"}, {1000000000, 1000000000, 40, "Message"}};
        frame.action = c.action;
        char page[8];
        std::snprintf(page, sizeof page, "*%03X#", static_cast<unsigned>(number));
        Keys(page);
        const std::string drawn = Take();
        EXPECT_LT(drawn.size(), 2000u);  // no flood of LF and HT from the huge field position
        EXPECT_EQ(node->viewdataEntry, 101);
        Keys(c.answers);
        EXPECT_EQ(node->viewdataEntry, 0);
        EXPECT_EQ(QueryText(c.check), "1");
        EXPECT_EQ(Status(Take()),
                  std::string("Sent: thank you. * and a number for more.").substr(0, 38));
        const std::string log = [&] {
            std::string s;
            ReadWholeFile(db.dir.string() + "/responses.log", s);
            return s;
        }();
        EXPECT_EQ(log.find(c.answers.substr(4, 6)) != std::string::npos, c.logged) << log;
        ++number;
    }
}

TEST_F(ViewdataTest, AnswersThatCannotBeStoredAreKeptInTheLog) {
    // No account of level 100: a mail to nobody has nobody to reach.
    PageStore.emplace_back();
    ClearPage(PageStore.back(), 0x450, 0);
    ResponseFrames[0x450] = ResponseFrame{{{3, 5, 40, "Name"}}, "mail,nobody", 0};
    Keys("*450#");
    Keys("Zed#");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM mail"), 0);
    EXPECT_EQ(Status(Take()),
              std::string("Sent: thank you. * and a number for more.").substr(0, 38));
    // A wall line the database refuses is not thanked for.
    ASSERT_TRUE(ExecSql("DROP TABLE oneliners"));
    Keys("*161#Bob#Lost?#");
    EXPECT_EQ(Status(Take()), "It couldn't be saved.");
    std::string log;
    ReadWholeFile(db.dir.string() + "/responses.log", log);
    EXPECT_NE(log.find(" page 450 from 10.0.0.9\r\nName: Zed\n\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" page 161 from 10.0.0.9\r\nName: Bob\nMessage: Lost?\n\r\n"),
              std::string::npos)
        << log;
}

// The display schedule, the reload and the feed pages, under a pinned clock.
#include "teletext/schedule.h"

#include <gtest/gtest.h>

#include "authoring/feed_pages.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/temp_folder.h"
#include "teletext/page_reload.h"
#include "teletext/page_store.h"

namespace {

// Builds the text of a page file: one DE line, then a PN line and a row 1 for each subpage. Row 1
// ends in the subpage's index, so "breakfast3" shows both which file a page came from and which
// subpage it is. The index follows a fixed "0", so subpages must stay within 1 to 9.
std::string Tti(const std::string& number, int subpages, const std::string& text) {
    std::string out = "DE," + text + "\r\n";
    for (int i = 1; i <= subpages; ++i)
        out += "PN," + number + "0" + std::to_string(i) + "\r\nOL,1," + text + std::to_string(i) +
               "\r\n";
    return out;
}

class ScheduleTest : public ::testing::Test {
  protected:
    TempFolder dir;
    void SetUp() override {
        BoardSettings.pages_dir = dir.path + "/";
        ResetDisplaySchedule();
        ClearPageStore();
        FeedPageList.clear();
        FeedPageNumbers.clear();
        Write("P100.tti", Tti("100", 1, "ordinary"));
        // The two files carry page numbers of their own, 1F0 and 222. When their text turns up on
        // 100, 150 or 300, only a rule can have put it there.
        Write("breakfast.tti", Tti("1F0", 3, "breakfast"));
        Write("late.tti", Tti("222", 1, "late"));
    }
    void TearDown() override {
        SetTestNowSeconds(-1);
        ResetDisplaySchedule();
        ClearPageStore();
        FeedPageList.clear();
    }
    void Write(const std::string& name, const std::string& text) {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(WriteWholeFile(dir.path + "/" + name, text));
    }
    // Reloads at a day of December 2026 (14 is a Monday) and a time.
    void ReloadAt(int day, int hour, int minute) {
        // The clock is pinned first because the reload chooses the rules in force by the time it
        // finds.
        SetTestNowSeconds(MakeLocalSeconds(2026, 12, day, hour, minute, 0));
        ReloadPages();
    }
    static std::string FirstRow(int64_t number, int64_t subpage = 0) {
        // A missing page gives the same empty string as a blank row, so tests for absence use
        // CountSubpages instead.
        const TeletextPage* p = FindSubpage(number, subpage);
        if (!p) return "";
        std::string s;
        for (int c = 0; c < 40; ++c) s += static_cast<char>(GetCell(*p, 1, c));
        // On a row of spaces find_last_not_of gives npos, and npos + 1 wraps to 0, which makes the
        // result empty.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

}  // namespace

TEST_F(ScheduleTest, DaysAndTimes) {
    struct Case {
        const char* text;
        int64_t mask;
    };
    // Bit 0 is Sunday and bit 6 Saturday, so Mon-Fri is 2+4+8+16+32 = 62. A range may wrap past
    // Saturday: fri-mon is 32+64+1+2. An unknown name adds no bit, and sun-xyz keeps its first
    // day.
    for (const Case& c :
         {Case{"*", 127}, Case{"", 127}, Case{"mon", 2}, Case{"Mon-Fri", 62},
          Case{"fri-mon", 1 | 2 | 32 | 64}, Case{"sat,sun", 65}, Case{"monday", 2},
          Case{"daily", 0}, Case{"weekdays", 0}, Case{"ont", 0}, Case{"sun-xyz", 1}}) {
        EXPECT_EQ(ParseScheduleDays(c.text), c.mask) << c.text;
    }
    // Times are minutes after midnight, 7 * 60 + 30 = 450. The parts are not range checked, so
    // 25:99 gives 25 * 60 + 99; text without a colon gives -1.
    EXPECT_EQ(ParseScheduleTime("07:30"), 450);
    EXPECT_EQ(ParseScheduleTime("25:99"), 1599);
    EXPECT_EQ(ParseScheduleTime("7"), -1);
}

TEST_F(ScheduleTest, RulesPutFilesOnPagesWhileTheyHold) {
    Write("schedule.txt",
          "# breakfast on weekdays\n"
          "100 mon-fri 07:00-09:00 breakfast.tti 10\n"
          "\t150  fri-mon\t22:00-02:00 late.tti\n"
          "888 * * OFF\n"
          "200 daily * late.tti\n"
          "300 * * late.tti\n"
          "300 * * breakfast.tti\n"
          "900 * * late.tti\n"
          "400 * *\n");
    Write("P888.tti", Tti("888", 1, "stored subtitles"));
    ReloadAt(14, 8, 0);  // Monday 08:00
    EXPECT_EQ(DisplayScheduleRules.size(), 6u);
    // 08:00 is minute 480, inside 420 to 540, and Monday's bit is in the mask. The three subpages
    // replace the single one of P100.tti.
    ASSERT_EQ(CountSubpages(0x100), 3);
    EXPECT_EQ(FirstRow(0x100, 2), "breakfast3");
    EXPECT_EQ(FindSubpage(0x100, 1)->cycleSeconds, 10);
    EXPECT_EQ(CountSubpages(0x888), 0);  // off: only stored records go
    EXPECT_EQ(LoadPageForDisplay(0x888, 0, SharedPageBuffer, 0), 1);
    EXPECT_EQ(CountSubpages(0x200), 0);   // "daily" is no day at all
    EXPECT_EQ(FirstRow(0x300), "late1");  // the first rule in force wins
    EXPECT_EQ(CountSubpages(0x150), 0);
    const std::string atEight = PagesFolderSignature();
    EXPECT_EQ(PagesFolderSignature(), atEight);

    // No file changes here, so the signature must also depend on which rules are in force. 09:00
    // itself is already outside the window, and the folder check alone brings the ordinary page
    // back.
    SetTestNowSeconds(MakeLocalSeconds(2026, 12, 14, 9, 0, 0));
    EXPECT_NE(PagesFolderSignature(), atEight);  // the window closed
    CheckPagesFolder();
    EXPECT_EQ(FirstRow(0x100), "ordinary1");

    ReloadAt(19, 8, 0);  // Saturday: no breakfast
    EXPECT_EQ(FirstRow(0x100), "ordinary1");
    // For a window that crosses midnight, the hours after it count for the day on which it opened.
    // Saturday 01:00 is looked up as Friday, which is in fri-mon; Friday 01:00 is looked up as
    // Thursday, which isn't.
    ReloadAt(18, 23, 0);  // Friday 23:00
    EXPECT_EQ(FirstRow(0x150), "late1");
    ReloadAt(19, 1, 0);  // Saturday 01:00: Friday's window
    EXPECT_EQ(FirstRow(0x150), "late1");
    ReloadAt(18, 1, 0);  // Friday 01:00: Thursday is not in the mask
    EXPECT_EQ(CountSubpages(0x150), 0);
}

TEST_F(ScheduleTest, AFileThatCantBeReadLeavesThePageEmpty) {
    // P100.tti is still in the folder, but a rule in force takes the page from it even when the
    // rule's own file is missing.
    Write("schedule.txt", "100 * * missing.tti\n");
    ReloadAt(14, 12, 0);
    EXPECT_EQ(CountSubpages(0x100), 0);
}

TEST_F(ScheduleTest, FeedPagesNeverHideAFilePage) {
    // Page 100 has a file and 301 has none, so only 301 may come from the feed, and only 301 is
    // listed in FeedPageNumbers.
    for (int64_t number : {0x100, 0x301}) {
        TeletextPage made;
        ClearPage(made, number, 0);
        made.description = "feed";
        made.fastext[0] = 0x102;
        WriteTextToPage(made, 1, 0, "from the feed");
        FeedPageList.push_back(made);
    }
    ReloadAt(14, 12, 0);
    EXPECT_EQ(FirstRow(0x100), "ordinary1");
    EXPECT_EQ(CountSubpages(0x100), 1);
    ASSERT_EQ(CountSubpages(0x301), 1);
    EXPECT_EQ(FirstRow(0x301), "from the feed");
    EXPECT_EQ(FindSubpage(0x301, 0)->accessLevel, 10);
    EXPECT_EQ(FindSubpage(0x301, 0)->fastext[0], 0x102);
    EXPECT_EQ(FeedPageNumbers, (std::set<int64_t>{0x301}));
}

TEST_F(ScheduleTest, TheFolderSignatureSeesEveryChange) {
    ReloadAt(14, 12, 0);
    const std::string before = PagesFolderSignature();
    EXPECT_EQ(PagesFolderSignature(), before);
    // A rewrite of the same size within the same second still counts.
    Write("P100.tti", Tti("100", 1, "ORDINARY"));
    EXPECT_NE(PagesFolderSignature(), before);
    CheckPagesFolder();
    EXPECT_EQ(FirstRow(0x100), "ORDINARY1");
    // After a reload the signature has to settle, otherwise every later check would see a change
    // and load the folder again.
    const std::string after = PagesFolderSignature();
    CheckPagesFolder();
    EXPECT_EQ(PagesFolderSignature(), after);
    ASSERT_TRUE(DeleteFile(dir.path + "/late.tti"));
    EXPECT_NE(PagesFolderSignature(), after);
}

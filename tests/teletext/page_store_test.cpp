// The page record, the store's lookups and counts, and loading a page for display.
#include "teletext/page_store.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/clock.h"

namespace {

// The tests share globals: SetUp empties the store and fixes the board name and the clock, so
// headers come out the same on each run. SharedPageBuffer is not reset here, so a test that relies
// on its earlier contents must fill it first.
class PageStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearPageStore();
        BoardSettings.name = "Orvik Test Board";
        SetTestNowSeconds(MakeLocalSeconds(2026, 12, 17, 9, 5, 0));  // a Thursday
    }
    void TearDown() override {
        ClearPageStore();
        SetTestNowSeconds(-1);
    }
    // Appends a record whose subpage index is the number of subpages already stored under that
    // number: three calls with 0x123 give 0, 1 and 2. The store is left unsorted.
    TeletextPage& Add(int64_t number, int64_t level = 0, int64_t function = 0) {
        PageStore.emplace_back();
        TeletextPage& p = PageStore.back();
        ClearPage(p, number, CountSubpages(number));
        p.accessLevel = level;
        p.pageFunction = function;
        return p;
    }
    // Reads through GetCell and always returns 40 characters, so an index into the string is the
    // column on the page.
    static std::string Row(const TeletextPage& p, int row) {
        std::string s;
        for (int c = 0; c < 40; ++c) s += static_cast<char>(GetCell(p, row, c));
        return s;
    }
};

}  // namespace

TEST_F(PageStoreTest, CellsOutsideTheGridAreIgnoredAndReadAsSpaces) {
    TeletextPage p;
    EXPECT_EQ(GetCell(p, 1, 1), 0x20);  // never cleared
    ClearPage(p, 0x100, 0);
    // The grid is rows 0-24 by columns 0-39. Without a column check, row 0 column 40 would land on
    // row 1 column 0, which the comparison of all 1000 cells would show.
    SetCell(p, 25, 0, 'x');
    SetCell(p, 0, 40, 'x');
    SetCell(p, -1, 0, 'x');
    EXPECT_EQ(p.cells, std::string(1000, ' '));
    EXPECT_EQ(GetCell(p, 25, 0), 0x20);
    // Cells keep seven bits: 0xC1 comes back as 0x41.
    SetCell(p, 2, 3, 0xC1);
    EXPECT_EQ(GetCell(p, 2, 3), 0x41);
    // Four cells are left from column 36. The pound sign is two UTF-8 bytes but fills one cell, as
    // 0x23, and "def" is dropped rather than wrapped. The literal is split because a hex escape
    // would otherwise swallow the letters a to f.
    WriteTextToPage(p, 4, 36,
                    "\xC2\xA3"
                    "abcdef");
    EXPECT_EQ(Row(p, 4).substr(36), "#abc");
    EXPECT_EQ(p.cycleSeconds, 8);
    EXPECT_EQ(p.clut, DefaultClut);
}

TEST_F(PageStoreTest, LoadingClampsTheSubpageAndWritesTheHeader) {
    for (int i = 0; i < 3; ++i) WriteTextToPage(Add(0x123), 1, 0, "sub" + std::to_string(i));
    Add(0x124);
    SharedPageBuffer = TeletextPage{};
    // The result is the number of subpages, not the one shown. Subpage 5 doesn't exist, so the
    // first is loaded.
    EXPECT_EQ(LoadPageForDisplay(0x123, 5, SharedPageBuffer, 0), 3);
    EXPECT_EQ(SharedPageBuffer.subpage, 0);
    EXPECT_EQ(Row(SharedPageBuffer, 1).substr(0, 4), "sub0");
    const std::string header = Row(SharedPageBuffer, 0);
    EXPECT_EQ(header.substr(0, 5), "\x07P123");
    // The name is cut to 12 characters, which with its colour code fill columns 5-17.
    EXPECT_EQ(header.substr(5, 13), "\x03Orvik Test B");
    // The count goes after the name; where it reaches the date, the date wins.
    EXPECT_EQ(header.substr(19, 4),
              "\x06"
              "1/\x07");
    // The date and time take columns 22-38. Of the count "1/3", the 3 would fall on column 22,
    // where the date's colour code stands instead.
    EXPECT_EQ(header.substr(22, 17),
              "\x07Thu 17 Dec\x03"
              "09:05");
    EXPECT_EQ(LoadPageForDisplay(0x123, 2, SharedPageBuffer, 0), 3);
    BoardSettings.name = "Orvik";
    EXPECT_EQ(LoadPageForDisplay(0x123, 2, SharedPageBuffer, 0), 3);
    // With a five-letter name the count moves left and fits whole. Subpage indexes start at 0, so
    // index 2 shows as 3/3.
    EXPECT_EQ(Row(SharedPageBuffer, 0).substr(10, 6),
              "k \x06"
              "3/3");
    EXPECT_EQ(LoadPageForDisplay(0x124, 0, SharedPageBuffer, 0), 1);
    EXPECT_EQ(Row(SharedPageBuffer, 0).substr(10, 12), "k" + std::string(11, ' '));  // no count
    // A number with no page gives 0, unlike the -1 for a page above the caller's level.
    EXPECT_EQ(LoadPageForDisplay(0x125, 0, SharedPageBuffer, 0), 0);
}

TEST_F(PageStoreTest, TheHeaderFollowsTheClockAndTheBoardName) {
    Add(0x124);
    // The name and the time are kept between headers: each change must show at the next one.
    struct Case {
        const char* name;
        int64_t now;
        std::string shown;  // columns 5-38
    };
    const int64_t morning = MakeLocalSeconds(2026, 12, 17, 9, 5, 0);
    const Case cases[] = {
        {"Orvik", morning, "\x03Orvik" + std::string(11, ' ') + "\x07Thu 17 Dec\x03" + "09:05"},
        {"Orvik", morning + 59,
         "\x03Orvik" + std::string(11, ' ') + "\x07Thu 17 Dec\x03" + "09:05"},
        {"Orvik", morning + 60,
         "\x03Orvik" + std::string(11, ' ') + "\x07Thu 17 Dec\x03" + "09:06"},
        {"Orvik", MakeLocalSeconds(2027, 1, 3, 23, 59, 30),
         "\x03Orvik" + std::string(11, ' ') + "\x07Sun 03 Jan\x03" + "23:59"},
        // Twelve characters of the name through the English set: e acute as e, # as 0x5F and
        // the pound sign as 0x23.
        {"Caf\xC3\xA9 #1 \xC2\xA3 and more", morning,
         "\x03"
         "Cafe _1 # an" +
             std::string(4, ' ') + "\x07Thu 17 Dec\x03" + "09:05"},
    };
    // The order of the cases matters, since each load must replace what the one before it kept. 59
    // seconds on, the header still says 09:05 and at 60 it says 09:06; then the date changes, and
    // last the name, with the clock set back.
    for (const Case& c : cases) {
        BoardSettings.name = c.name;
        SetTestNowSeconds(c.now);
        EXPECT_EQ(LoadPageForDisplay(0x124, 0, SharedPageBuffer, 0), 1);
        EXPECT_EQ(Row(SharedPageBuffer, 0).substr(5, 34), c.shown) << c.name << " " << c.now;
    }
}

TEST_F(PageStoreTest, AccessLevelsAndLivePages) {
    WriteTextToPage(Add(0x300, 50), 1, 0, "secret");
    Add(0x150, 90);  // a stored page on a live number is never shown
    // Known contents for the buffer, so that a refused load can be seen to leave them alone.
    TeletextPage before;
    ClearPage(before, 0x555, 0);
    WriteTextToPage(before, 3, 0, "kept");
    SharedPageBuffer = before;
    EXPECT_EQ(LoadPageForDisplay(0x300, 0, SharedPageBuffer, 20), -1);
    EXPECT_EQ(SharedPageBuffer.cells, before.cells);
    // A level equal to the page's is enough.
    EXPECT_EQ(LoadPageForDisplay(0x300, 0, SharedPageBuffer, 50), 1);
    EXPECT_EQ(LoadPageForDisplay(0x150, 0, SharedPageBuffer, 0), 1);
    // ClearPage sets 8 seconds, so 10 shows that the live page set its own value.
    EXPECT_EQ(SharedPageBuffer.cycleSeconds, 10);
    EXPECT_EQ(SharedPageBuffer.description, "News");  // built live, not the stored record
}

TEST_F(PageStoreTest, VisibleNumbersAndTheCount) {
    std::vector<int64_t> list;
    // With an empty store the list still holds the 14 live numbers.
    VisiblePageNumbers(list, 0, false);
    EXPECT_EQ(list, (std::vector<int64_t>{0x102, 0x150, 0x151, 0x160, 0x170, 0x171, 0x180, 0x185,
                                          0x190, 0x199, 0x410, 0x411, 0x420, 0x888}));
    EXPECT_EQ(CountPages(), 14);
    Add(0x200, 0);
    Add(0x200, 90);
    Add(0x201, 0, 5);  // a DRCS page
    Add(0x202, 60);
    Add(0x190, 0);  // live number: not counted again
    SortPageStore();
    // The number's level is 0, although its second record has 90.
    EXPECT_EQ(PageAccessLevel(0x200), 0);
    VisiblePageNumbers(list, 10, false);
    // Exactly 1: two records under one number must not list it twice.
    EXPECT_EQ(std::count(list.begin(), list.end(), 0x200), 1);
    EXPECT_EQ(std::count(list.begin(), list.end(), 0x201), 0);
    EXPECT_EQ(std::count(list.begin(), list.end(), 0x202), 0);
    EXPECT_EQ(std::count(list.begin(), list.end(), 0x190), 1);
    // Level 100 would not bring in 0x201 by itself, as its level is 0 already; the last argument
    // lets DRCS pages in.
    VisiblePageNumbers(list, 100, true);
    EXPECT_EQ(std::count(list.begin(), list.end(), 0x201), 1);
    // Two more than the 14 live numbers: 0x200 adds one for its two records, and 0x190 adds
    // nothing.
    EXPECT_EQ(CountPages(), 16);
    EXPECT_EQ(TeletextPageCount(), 16);
}

TEST_F(PageStoreTest, TheIndexLoadsEveryPageAsTheStoreDoes) {
    // Unsorted, a subpage stored twice (the first wins), a gap in the indexes, a guarded page
    // and a stored record on a live number.
    WriteTextToPage(Add(0x300), 1, 0, "three a");
    WriteTextToPage(Add(0x200, 40), 1, 0, "guarded");
    WriteTextToPage(Add(0x300), 1, 0, "three b");
    WriteTextToPage(Add(0x300), 1, 0, "three c");
    // Add gave this record index 2. Setting it to 1 stores subpage 1 twice and leaves no record
    // for index 2.
    PageStore.back().subpage = 1;
    PageStore.emplace_back();
    // The only record of 0x400 has index 2, so subpages 0 and 1 are the gap.
    ClearPage(PageStore.back(), 0x400, 2);
    Add(0x150, 0);
    // Taken after the last change to the store, so that both ways of loading work from the same
    // records.
    const PageStoreIndex index = IndexPageStore();
    TeletextPage before;
    ClearPage(before, 0x555, 0);
    WriteTextToPage(before, 3, 0, "kept");
    for (int64_t number : {0x150, 0x200, 0x300, 0x400, 0x500})
        for (int64_t subpage : {-1, 0, 1, 2, 3})
            for (int64_t level : {0, 40}) {
                // Both buffers start out alike, so the comparison also covers loads that are
                // refused or find nothing. Level 0 is too low for 0x200 and 40 is just enough,
                // 0x500 has no page, and subpage -1 is out of range.
                TeletextPage plain = before, indexed = before;
                EXPECT_EQ(LoadPageForDisplay(index, number, subpage, indexed, level),
                          LoadPageForDisplay(number, subpage, plain, level))
                    << number << " " << subpage << " " << level;
                EXPECT_EQ(indexed.cells, plain.cells) << number << " " << subpage << " " << level;
                EXPECT_EQ(indexed.subpage, plain.subpage);
            }
}

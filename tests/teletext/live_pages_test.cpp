// The page directory (102), the statistics (190) and the clock (199), cell by cell, and the
// drawing functions every live page is made with.
#include "teletext/live_pages.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/database.h"
#include "core/settings.h"
#include "core/version.h"
#include "platform/clock.h"
#include "teletext/live_draw.h"
#include "teletext/live_fixture.h"
#include "teletext/page_store.h"

namespace {

// Five stored records yield two entries. Page 101 is listed once, under its first description; 103
// is left out for its access level and 104 for its page function. With the 14 live pages that
// makes 16 entries, in rows 4 to 19.
TEST_F(LivePagesTest, DirectoryListsVisibleNormalPagesAndTheLiveOnes) {
    Store(0x101, "Alpha");
    Store(0x101, "Alpha again");
    Store(0x103, "Hidden: sysops only", 11);
    Store(0x104, "A response frame", 0, 1);
    Store(0x2A5, "A description longer than thirty-three characters");
    EXPECT_EQ(LiveSubpageCount(0x102), 1);
    BuildLivePage(0x102, 0, p);
    EXPECT_EQ(p.description, "Page directory");
    EXPECT_EQ(p.cycleSeconds, 10);
    ExpectBand(4, 3, "Page directory");
    ExpectColoured(4, 1, 3, "101");
    ExpectColoured(4, 6, 7, "Alpha ");
    ExpectColoured(5, 1, 3, "102");
    ExpectColoured(5, 6, 7, "Page directory");
    ExpectColoured(6, 1, 3, "150");
    // 101, then the live pages in number order with 2A5 among them.
    ExpectColoured(12, 1, 3, "185");
    ExpectColoured(14, 1, 3, "199");
    ExpectColoured(15, 1, 3, "2A5");
    // 33 characters is what fits between column 7 and the edge.
    EXPECT_EQ(Text(15, 7, 33), "A description longer than thirty-");
    ExpectColoured(16, 1, 3, "410");
    ExpectColoured(19, 1, 3, "888");
    EXPECT_TRUE(RowBlank(20));
    ExpectFastext({0x100, 0x150, 0x160, 0x199}, {"Index", "News", "Wall", "Clock"});
    // A subpage past the end keeps only the band and the fastext row.
    BuildLivePage(0x102, 1, p);
    for (int row = 3; row <= 23; ++row) EXPECT_TRUE(RowBlank(row)) << row;
    ExpectFastext({0x100, 0x150, 0x160, 0x199}, {"Index", "News", "Wall", "Clock"});
}

// Ten live pages come before 300, so subpage 0 ends with 307 as its eighteenth entry. The other
// six, from 308 to 888, fill rows 4 to 9 of subpage 1.
TEST_F(LivePagesTest, DirectorySubpagesHoldEighteenEntries) {
    for (int i = 0; i < 10; ++i) Store(0x300 + i, "Page " + std::to_string(i));
    // 14 live + 10 stored = 24 counted pages: two subpages.
    EXPECT_EQ(LiveSubpageCount(0x102), 2);
    BuildLivePage(0x102, 1, p);
    ExpectColoured(4, 1, 3, "308");
    ExpectColoured(5, 1, 3, "309");
    ExpectColoured(6, 1, 3, "410");
    ExpectColoured(9, 1, 3, "888");
    EXPECT_TRUE(RowBlank(10));
}

// BuildLiveSubpages and BuildLivePage must agree in cells and fields, for pages with one subpage
// and with several.
TEST_F(LivePagesTest, AllSubpagesAtOnceAreTheOnesBuiltOneByOne) {
    for (int i = 0; i < 30; ++i) Store(0x300 + i, "Page " + std::to_string(i));
    // Pinned so that the clock page can't move on a second between the two builds that are
    // compared.
    SetTestNowSeconds(MakeLocalSeconds(2026, 12, 17, 9, 5, 0));
    std::vector<TeletextPage> all;
    // The directory's three subpages first, so the records the clock and the others reuse
    // hold another page's cells and fields.
    for (int64_t number : {0x102, 0x199, 0x190, 0x150, 0x102}) {
        BuildLiveSubpages(number, all);
        // ASSERT, because the loop below would compare the wrong set of subpages if the sizes
        // differed.
        ASSERT_EQ(static_cast<int64_t>(all.size()), LiveSubpageCount(number)) << number;
        for (size_t i = 0; i < all.size(); ++i) {
            BuildLivePage(number, static_cast<int64_t>(i), p);
            const TeletextPage& a = all[i];
            EXPECT_EQ(a.cells, p.cells) << number << "/" << i;
            EXPECT_EQ(a.page, number);
            EXPECT_EQ(a.subpage, static_cast<int64_t>(i));
            EXPECT_EQ(a.description, p.description);
            EXPECT_EQ(a.cycleSeconds, p.cycleSeconds);
            EXPECT_EQ(a.fastext, p.fastext);
            EXPECT_EQ(a.links, p.links);
        }
    }
    // 14 live and 30 stored pages are 44 entries: 18, 18 and 8.
    EXPECT_EQ(LiveSubpageCount(0x102), 3);
}

TEST_F(LivePagesTest, StatisticsRowsAndPortsThatAreSet) {
    BoardSettings.sysop = "The Sysop";
    BoardSettings.location = "Somewhere far beyond the last stop";
    BoardSettings.hostname = "bbs.example";
    // Port 0 leaves the service's row empty, but the ones below don't move up: row 20 is blank and
    // Web stays in row 21.
    BoardSettings.viewdata_port = 0;
    BoardSettings.max_nodes = 8;
    BuildLivePage(0x190, 0, p);
    EXPECT_EQ(p.description, "System statistics");
    ExpectBand(4, 7, "System statistics");
    ExpectColoured(4, 0, 6, "Software");
    ExpectColoured(4, 15, 7, std::string("Orvik ") + kSoftwareVersion);
    ExpectColoured(5, 15, 3, std::string("written in ") + kSoftwareLanguage);
    // The second software line has no label, so its first 15 cells stay blank.
    EXPECT_EQ(Text(5, 0, 15), std::string(15, ' '));
    ExpectColoured(7, 0, 6, "Users");
    ExpectColoured(8, 15, 7, "0");
    ExpectColoured(9, 0, 6, "Messages");
    ExpectColoured(13, 15, 7, "14");
    ExpectColoured(14, 15, 7, "0 in use of 8");
    ExpectColoured(16, 15, 7, "The Sysop");
    // Values are cut to 23 characters, which leaves column 39 blank.
    ExpectColoured(17, 15, 7, "Somewhere far beyond th ");
    ExpectColoured(19, 0, 2, "Telnet");
    ExpectColoured(19, 15, 7, "bbs.example 2323");
    EXPECT_TRUE(RowBlank(20));
    ExpectColoured(21, 0, 2, "Web");
    ExpectColoured(21, 15, 7, "bbs.example:8080");
    ExpectColoured(22, 0, 2, "Minitel");
    ExpectFastext({0x170, 0x171, 0x100, 0x199}, {"Who", "Callers", "Index", "Clock"});
}

// With its table gone the count can't be made. The page must still be built, with the label and
// the colour code in place and nothing after them, not a 0 that would look like a real count.
TEST_F(LivePagesTest, AFailingCountLeavesItsValueEmpty) {
    ASSERT_TRUE(ExecSql("DROP TABLE oneliners"));
    BuildLivePage(0x190, 0, p);
    ExpectColoured(11, 0, 6, "Oneliners");
    EXPECT_EQ(GetCell(p, 11, 15), 7);
    EXPECT_EQ(Text(11, 16, 24), std::string(24, ' '));
}

TEST_F(LivePagesTest, ClockDrawsTheTimeInMosaicDigits) {
    SetTestNowSeconds(MakeLocalSeconds(2026, 12, 17, 10, 8, 59));  // a Thursday
    BuildLivePage(0x199, 0, p);
    EXPECT_EQ(p.cycleSeconds, 1);
    EXPECT_EQ(p.description, "The clock");
    ExpectBand(4, 3, "Clock");
    const std::string time = "10:08:59";
    // A digit takes four columns, its colour code and three cells, and a colon takes three: 1, 5,
    // colon at 9, 12, 16, colon at 20, 23, 27.
    const int codeColumns[8] = {1, 5, 9, 12, 16, 20, 23, 27};
    for (int i = 0; i < 8; ++i) {
        // Glyphs 0 to 9 are the digits and 10 is the colon.
        int glyph = time[i] == ':' ? 10 : time[i] - '0';
        for (int r = 0; r < 5; ++r) {
            // Teletext colour doesn't carry over to the next row, so the code is needed in all
            // five rows of a glyph.
            EXPECT_EQ(GetCell(p, 8 + r, codeColumns[i]), 0x13) << i << " row " << r;
            // The colon's clear third column is where the next digit's code stands.
            for (int c = 0; c < (glyph == 10 ? 2 : 3); ++c) {
                // A glyph is 15 characters, five rows of three: row 2, column 1 is character 7.
                bool set = ClockDigitFont[glyph][r * 3 + c] == '#';
                EXPECT_EQ(GetCell(p, 8 + r, codeColumns[i] + 1 + c), set ? 0x7F : 0x20)
                    << i << " row " << r << " column " << c;
            }
        }
    }
    EXPECT_TRUE(RowBlank(7));
    EXPECT_TRUE(RowBlank(13));
    ExpectColoured(16, 12, 6, "Thu 17/12/2026");
    ExpectColoured(19, 4, 7, "Times are the server's own.");
    ExpectFastext({0x100, 0x190, 0x102, 0x150}, {"Index", "Stats", "Pages", "News"});
}

// p is filled with leftovers first, so the zeros and empty strings checked below show that the
// build clears fields as well as cells.
TEST_F(LivePagesTest, OtherLivePagesAreEmptyFramesAndOthersAreCleared) {
    p.fastext = {1, 2, 3, 4, 5, 6};
    p.accessLevel = 90;
    p.sourceFile = "old.tti";
    BuildLivePage(0x888, 0, p);
    EXPECT_EQ(p.cycleSeconds, 2);
    EXPECT_EQ(p.description, "Subtitles");
    EXPECT_EQ(p.fastext, (std::array<int64_t, 6>{}));
    EXPECT_EQ(p.accessLevel, 0);
    EXPECT_TRUE(p.sourceFile.empty());
    // 345 isn't a live page, yet it still gets a cleared frame with the default cycle of 10
    // seconds and a count of 1.
    BuildLivePage(0x345, 0, p);
    EXPECT_EQ(p.cycleSeconds, 10);
    EXPECT_TRUE(p.description.empty());
    EXPECT_EQ(LiveSubpageCount(0x345), 1);
}

TEST_F(LivePagesTest, DrawingFunctionsCutAtTheirLimits) {
    ClearPage(p, 0x100, 0);
    // Columns 4 to 38 hold 35 of the 50 characters, and the last column stays blank.
    WriteTitleBand(p, 3, 1, 7, std::string(50, 'T'));
    EXPECT_EQ(Text(3, 4, 36), std::string(35, 'T') + " ");
    SetFastextRow(p, 0x101, 0, 0, 0, {"Verylonglabel", "", "", ""});
    // The label is cut to 9 characters; a tenth would overwrite the next key's colour code in
    // column 10.
    EXPECT_EQ(Text(24, 1, 9), "Verylongl");
    EXPECT_EQ(GetCell(p, 24, 10), 2);
    // The last argument is in half cells: 5 makes two full cells and the left half, 0x35. The
    // bar's colour code takes the first column.
    DrawMosaicBar(p, 6, 0, 3, 5);
    EXPECT_EQ(Text(6, 0, 5), "\x13\x7f\x7f\x35 ");
    // A length of 0 still writes the colour code, but no cells.
    DrawMosaicBar(p, 7, 0, 2, 0);
    EXPECT_EQ(Text(7, 0, 2), "\x12 ");
    // 100 halves would be 50 cells, but only the nine in columns 31 to 39 are left; a bar that
    // didn't stop would run into the next row.
    DrawMosaicBar(p, 8, 30, 1, 100);  // stops at the edge
    EXPECT_EQ(Text(8, 31, 9), std::string(9, '\x7f'));
    // The result is the first row after the text, here 12, with rows 10 and 11 filled. The line
    // break ends row 10, and "three four" is 10 characters, one more than the width of 9.
    EXPECT_EQ(WrapTextToRows(p, 10, 11, 7, "one two\r\nthree four five", 9), 12);
    EXPECT_EQ(Text(10, 0, 8), "\x07one two");
    EXPECT_EQ(Text(11, 0, 10), "\x07three    ");  // "four five" would need a third row
    EXPECT_TRUE(RowBlank(12));
    // Empty text uses no row, so the starting row comes back.
    EXPECT_EQ(WrapTextToRows(p, 15, 20, 7, "", 30), 15);
}

}  // namespace

// Feed page numbers and the add and drop steps: feed pages come and go, pages from files stay.
#include "authoring/feed_pages.h"

#include "feed_pages_fixture.h"
#include "teletext/page_reload.h"

namespace {

// Page numbers are written in hex but counted in decimal digits: 0x305 + 5 takes the last two
// digits from 05 to 10 and gives 0x310, not 0x30A. The answer is -1 when the count runs past
// 0x899, or when the start holds a hex letter, as 0x3A0 does.
TEST(FeedPageNumbers, CountsInDecimalDigits) {
    struct Case {
        int64_t page, n, result;
    };
    const Case cases[] = {
        {0x300, 1, 0x301}, {0x305, 5, 0x310}, {0x309, 1, 0x310}, {0x895, 4, 0x899},
        {0x899, 1, -1},    {0x3A0, 1, -1},    {0x300, 0, 0x300}, {0x100, 799, 0x899},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageNumberPlus(c.page, c.n), c.result) << std::hex << c.page << " + " << c.n;
}

using FeedPageSteps = FeedPagesTest;

TEST_F(FeedPageSteps, DropTakesOnlyFeedPagesInTheRange) {
    for (int64_t n : {0x300, 0x301, 0x302, 0x304}) {
        TeletextPage p;
        ClearPage(p, n, 0);
        AddFeedPage(p);
    }
    StoreFilePage(0x303);
    SortPageStore();
    // The second argument counts the numbers after the first, so 0 drops 0x300 alone and leaves
    // 0x301.
    DropFeedPages(0x300, 0);
    EXPECT_EQ(Page(0x300), nullptr);
    EXPECT_NE(Page(0x301), nullptr);
    DropFeedPages(0x300, 3);
    EXPECT_EQ(Page(0x301), nullptr);
    EXPECT_EQ(Page(0x302), nullptr);
    EXPECT_NE(Page(0x303), nullptr) << "a page from a file is never dropped";
    EXPECT_NE(Page(0x304), nullptr) << "count 3 looks at 300..303 only";
    EXPECT_EQ(FeedPageNumbers, (std::set<int64_t>{0x304}));
    ASSERT_EQ(FeedPageList.size(), 1u);
    EXPECT_TRUE(FeedMayUsePage(0x304));
    EXPECT_FALSE(FeedMayUsePage(0x303));
    // Nothing is stored on 0x305, so a feed may take it, while 0x303 is refused because a file's
    // page holds it.
    EXPECT_TRUE(FeedMayUsePage(0x305));
}

TEST_F(FeedPageSteps, AFeedPageReplacesTheOneOnItsNumberAndSurvivesReloads) {
    TeletextPage p;
    ClearPage(p, 0x3A0, 0);
    p.description = "first";
    AddFeedPage(p);
    DropFeedPages(0x3A0, 0);  // a number with a hex letter still drops its own page
    EXPECT_EQ(CountSubpages(0x3A0), 0);
    AddFeedPage(p);
    p.description = "second";
    AddFeedPage(p);
    EXPECT_EQ(CountSubpages(0x3A0), 1);
    EXPECT_EQ(Page(0x3A0)->description, "second");
    EXPECT_EQ(Page(0x3A0)->accessLevel, 10);
    // Emptying the store leaves the list of feed pages as it was, and AddFeedPages puts the pages
    // back from that list.
    ClearPageStore();
    AddFeedPages();
    ASSERT_NE(Page(0x3A0), nullptr);
    EXPECT_EQ(Page(0x3A0)->description, "second");
}

}  // namespace

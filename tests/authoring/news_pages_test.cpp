// The headlines page and the story pages a news feed's items become.
#include "authoring/news_feed.h"
#include "feed_pages_fixture.h"
#include "teletext/page_reload.h"

namespace {

struct NewsPages : FeedPagesTest {
    FeedDefinition feed;
    void SetUp() override {
        FeedPagesTest::SetUp();
        feed.active = true;
        feed.page = 0x300;
        feed.title = "Daily News";
    }
    static std::vector<NewsItem> Items(int n) {
        std::vector<NewsItem> items;
        for (int i = 1; i <= n; ++i)
            items.push_back(
                {"Story " + std::to_string(i), "10 Jun 04:00", "Body " + std::to_string(i)});
        return items;
    }
    int StoryCount() const {
        int made = 0;
        for (int64_t i = 1; i <= 20; ++i) {
            const int64_t p = PageNumberPlus(feed.page, i);
            if (p > 0 && Page(p) != nullptr) ++made;
        }
        return made;
    }
};

TEST_F(NewsPages, HeadlinesPageIsLaidOutAndLinked) {
    std::vector<NewsItem> items = Items(2);
    items[1].title = "A title long enough to need three lines of the thirty-two columns it has";
    BuildNewsPages(feed, items, "The Channel");
    const TeletextPage* h = Page(0x300);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->description, "Daily News");
    EXPECT_EQ(Row(*h, 1), std::string("\x04\x1D\x03\x0D") + "Daily News" + std::string(26, ' '));
    EXPECT_EQ(Row(*h, 3),
              "\x06" + std::string("The Channel") + std::string(18, ' ') + "    14:07" + " ");
    EXPECT_EQ(Row(*h, 5),
              "\x07"
              "Story 1" +
                  std::string(26, ' ') +
                  "\x03"
                  "301"
                  "  ");
    EXPECT_EQ(Row(*h, 6), std::string(40, ' '));
    EXPECT_EQ(Row(*h, 7, 0, 34),
              "\x06"
              "A title long enough to need     "
              " ");
    EXPECT_EQ(Row(*h, 7, 34, 4),
              "\x03"
              "302");
    EXPECT_EQ(Row(*h, 8),
              "\x06"
              "three lines of the thirty-two..." +
                  std::string(7, ' '));
    EXPECT_EQ(Row(*h, 24, 0, 10), "\x01Top story");
    EXPECT_EQ(h->fastext[0], 0x301);
    EXPECT_EQ(h->fastext[1], 0x100);
    EXPECT_EQ(h->fastext[2], 0x102);
    EXPECT_EQ(h->fastext[3], 0x100);
    EXPECT_EQ(h->accessLevel, 10);
}

TEST_F(NewsPages, StoryPagesCarryDateTitleBodyAndLinks) {
    std::vector<NewsItem> items = Items(3);
    items[1].body = items[1].title;  // shown once
    items[2].body = std::string(2000, 'x') + " end";
    BuildNewsPages(feed, items, "");
    const TeletextPage* first = Page(0x301);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->description, "Daily News: Story 1");
    EXPECT_EQ(Row(*first, 1, 0, 14),
              "\x04\x1D\x07\x0D"
              "Daily News");
    EXPECT_EQ(Row(*first, 3, 0, 13),
              "\x06"
              "10 Jun 04:00");
    EXPECT_EQ(Row(*first, 4, 0, 8),
              "\x03"
              "Story 1");
    EXPECT_EQ(Row(*first, 6, 0, 7),
              "\x07"
              "Body 1");
    EXPECT_EQ(first->fastext[0], 0x300);
    EXPECT_EQ(Row(*first, 24, 0, 10), "\x01Headlines");
    EXPECT_EQ(first->fastext[1], 0x302);
    EXPECT_EQ(Row(*first, 24, 10, 5), "\x02Next");
    EXPECT_EQ(first->fastext[2], 0x300);

    const TeletextPage* same = Page(0x302);
    EXPECT_EQ(Row(*same, 6), std::string(40, ' '));
    EXPECT_EQ(same->fastext[0], 0x301);
    EXPECT_EQ(Row(*same, 24, 0, 5),
              "\x01"
              "Back");

    const TeletextPage* last = Page(0x303);
    EXPECT_EQ(last->fastext[1], 0x300);
    EXPECT_EQ(Row(*last, 24, 10, 10), "\x02Headlines");
    EXPECT_EQ(Row(*last, 22, 0, 39), "\x07" + std::string(35, 'x') + "...");
    EXPECT_EQ(Row(*last, 23), std::string(40, ' '));
}

TEST_F(NewsPages, StoryCountFollowsTheSettingTheRowsAndThePageNumbers) {
    struct Case {
        int64_t page, stories;
        int items, made;
    };
    const Case cases[] = {
        {0x300, 20, 25, 9}, {0x300, 3, 25, 3},  {0x305, 20, 25, 9},
        {0x895, 20, 25, 4}, {0x3A0, 20, 25, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        feed.page = c.page;
        FeedSettings.stories = c.stories;
        BuildNewsPages(feed, Items(c.items), "C");
        EXPECT_EQ(StoryCount(), c.made) << std::hex << c.page;
        EXPECT_EQ(feed.storyPages, c.made);
        ASSERT_NE(Page(c.page), nullptr);
        if (c.made == 0) {
            EXPECT_EQ(Row(*Page(c.page), 5, 0, 21), "\x07No stories just now.");
            EXPECT_EQ(Page(c.page)->fastext[0], 0x100);
        }
    }
    SetUp();
    feed.page = 0x305;
    BuildNewsPages(feed, Items(9), "C");
    EXPECT_NE(Page(0x309), nullptr);
    EXPECT_EQ(Page(0x30A), nullptr);
    EXPECT_NE(Page(0x314), nullptr);
    EXPECT_EQ(Row(*Page(0x305), 13, 34, 4),
              "\x03"
              "310");
}

TEST_F(NewsPages, AShorterFeedLeavesNoStaleStoriesAndAFilePageWins) {
    BuildNewsPages(feed, Items(5), "C");
    EXPECT_EQ(StoryCount(), 5);
    BuildNewsPages(feed, Items(2), "C");
    EXPECT_EQ(StoryCount(), 2);
    EXPECT_EQ(CountSubpages(0x300), 1);
    EXPECT_EQ(FeedPageNumbers, (std::set<int64_t>{0x300, 0x301, 0x302}));

    // A .tti file for a story's number comes in at a reload: the list stops before it.
    ClearPageStore();
    StoreFilePage(0x302);
    AddFeedPages();
    BuildNewsPages(feed, Items(5), "C");
    EXPECT_EQ(feed.storyPages, 1);
    EXPECT_EQ(Page(0x302)->sourceFile, "file");
    EXPECT_EQ(Page(0x300)->fastext[0], 0x301);

    ClearPageStore();
    StoreFilePage(0x302);
    StoreFilePage(0x300);
    AddFeedPages();
    BuildNewsPages(feed, Items(5), "C");
    EXPECT_TRUE(LogHas("feeds: page 300 is a page from a file already; Daily News needs another"));
    EXPECT_EQ(CountSubpages(0x300), 1);
    EXPECT_EQ(Page(0x300)->sourceFile, "file");
    EXPECT_EQ(Page(0x301), nullptr) << "the last build's story went";
}

}  // namespace

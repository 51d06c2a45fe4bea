// The headlines page and the story pages a news feed's items become, and what the inserter
// writes of them when the feed's texts carry control characters.
#include "authoring/inserter.h"
#include "authoring/inserter_writer.h"
#include "authoring/news_feed.h"
#include "authoring/weather.h"
#include "core/page_number.h"
#include "core/text.h"
#include "feed_pages_fixture.h"
#include "support/e2e.h"
#include "support/temp_folder.h"
#include "teletext/page_reload.h"

namespace {

// Carries one feed definition from build to build: the tests pass feed to BuildNewsPages, which
// records storyPages in it, and then read the made pages back through Page and Row.
struct NewsPages : FeedPagesTest {
    FeedDefinition feed;
    // The base setup runs first. Some tests also call SetUp by hand to begin again; that restores
    // page and title, but leaves feed fields not named here, such as storyPages, as the last build
    // left them.
    void SetUp() override {
        FeedPagesTest::SetUp();
        feed.active = true;
        feed.page = 0x300;
        feed.title = "Daily News";
    }
    // Items are numbered from 1 so that a text tells its page: with the feed at 300, Story 2
    // belongs on 302.
    static std::vector<NewsItem> Items(int n) {
        std::vector<NewsItem> items;
        for (int i = 1; i <= n; ++i)
            items.push_back(
                {"Story " + std::to_string(i), "10 Jun 04:00", "Body " + std::to_string(i)});
        return items;
    }
    // Looks at the twenty numbers after the feed's page and counts the pages that exist. A gap
    // doesn't end the count, so a stale page beyond the last story would still be seen.
    int StoryCount() const {
        int made = 0;
        for (int64_t i = 1; i <= 20; ++i) {
            // Counts in decimal digits, as the numbering test below shows: 305 plus 5 is 310, not
            // 30A. A result of 0 or less is no page and is passed over.
            const int64_t p = PageNumberPlus(feed.page, i);
            if (p > 0 && Page(p) != nullptr) ++made;
        }
        return made;
    }
};

// A story takes two rows from row 5 on: a colour code, 32 columns of title, a space, then the page
// number at column 34. The colour code changes from 7 to 6 between the two stories.
TEST_F(NewsPages, HeadlinesPageIsLaidOutAndLinked) {
    std::vector<NewsItem> items = Items(2);
    items[1].title = "A title long enough to need three lines of the thirty-two columns it has";
    BuildNewsPages(feed, items, "The Channel");
    const TeletextPage* h = Page(0x300);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->description, "Daily News");
    // Four control codes, ten letters and 26 spaces fill the 40 columns. The codes are kept in a
    // literal of their own because a hex escape runs on through hex digits, and the D and a of
    // Daily are such digits.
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
    // One word of 2000 letters has no space to wrap at, and rows 6 to 22 hold at most 17 x 39 =
    // 663 characters, so the body must be cut.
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
    // The first story has no story before it, so its first link goes to the headlines; the next
    // page's goes back one story instead.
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

    // With no story after it, the second link returns to the headlines. Row 22 is the last body
    // row and ends in dots; row 23 stays blank above the link labels.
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
    // The smallest limit wins. Two rows a story from row 5 to row 22 give 9; the setting gives 3;
    // after 895 just 896 to 899 are left, so 4; and 3A0 has no story numbers after it.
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
        // The headlines page is made even when there are no stories, and the check stops the test
        // before a null page is read.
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
    // Story 5 stands on row 5 + 2 x 4 = 13, and its number is 305 + 5, carried to 310.
    EXPECT_EQ(Row(*Page(0x305), 13, 34, 4),
              "\x03"
              "310");
}

TEST_F(NewsPages, AShorterFeedLeavesNoStaleStoriesAndAFilePageWins) {
    BuildNewsPages(feed, Items(5), "C");
    EXPECT_EQ(StoryCount(), 5);
    BuildNewsPages(feed, Items(2), "C");
    EXPECT_EQ(StoryCount(), 2);
    // A second build replaces the headlines page; it doesn't add a subpage to it.
    EXPECT_EQ(CountSubpages(0x300), 1);
    EXPECT_EQ(FeedPageNumbers, (std::set<int64_t>{0x300, 0x301, 0x302}));

    // A .tti file for a story's number comes in at a reload: the list stops before it.
    ClearPageStore();
    StoreFilePage(0x302);
    // The order is that of a reload: the store is emptied, the file's page comes in, and the
    // feed's pages are added after it, so the number is already taken when they look.
    AddFeedPages();
    BuildNewsPages(feed, Items(5), "C");
    // Story 2 would need 302. The list is cut to one story and doesn't skip on to 303.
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

// Control characters in a feed, raw, written as references or twice-escaped ones, C1 and DEL,
// are gone before any row, description or file: the pages are those of the same feed without
// them, and every byte of the inserter's DE lines is a printable one.
TEST_F(NewsPages, ControlCharactersInAFeedReachNoPageOrFile) {
    const std::string hostile =
        "<rss><channel><title>Chan\x1b[31mnel&#27;[2J</title>"
        "<item><title>Evil \x1b[2J\x1b]0;pwn\x07 title</title>"
        "<pubDate>Tue, 10 Jun 2003 04:00:00 GMT\x1b[5m</pubDate>"
        "<description>Body &#27;[2J&#x1B;]0;x&#7;, &#155;31m and \x7f&amp;#27;[H here"
        "</description></item>"
        "<item><title><![CDATA[Raw \x1b]2;owned\x07 cdata\r\nline]]></title></item>"
        "</channel></rss>";
    // Takes out just the control characters in each of their spellings and keeps printable remains
    // such as [2J. Equal pages then show that the controls went and nothing else did.
    std::string clean = hostile;
    for (const char* control :
         {"\x1b", "\x07", "\x7f", "&#27;", "&#x1B;", "&#7;", "&#155;", "&amp;#27;"})
        ReplaceAll(clean, control, "");
    // Both runs start from an empty store, empty feed lists and a zero story count. The pages are
    // returned as copies because the next run clears the store they came from.
    auto build = [this](const std::string& text) {
        ClearPageStore();
        FeedPageList.clear();
        FeedPageNumbers.clear();
        feed.storyPages = 0;
        std::string channel;
        const std::vector<NewsItem> items = ParseFeedItems(text, channel);
        EXPECT_EQ(items.size(), 2u);
        BuildNewsPages(feed, items, channel);
        std::vector<TeletextPage> made;
        for (int64_t page : {0x300, 0x301, 0x302})
            if (const TeletextPage* p = Page(page)) made.push_back(*p);
        return made;
    };
    const std::vector<TeletextPage> wanted = build(clean);
    // This build must be the second one: its pages stay in the store and are the ones written to
    // files below.
    const std::vector<TeletextPage> got = build(hostile);
    ASSERT_EQ(got.size(), 3u);
    ASSERT_EQ(wanted.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].description, wanted[i].description) << i;
        EXPECT_EQ(got[i].cells, wanted[i].cells) << i;
    }
    // A fixed text as well, since the comparison alone would pass if both builds were wrong in the
    // same way.
    EXPECT_EQ(got[1].description, "Daily News: Evil [2J]0;pwn title");

    // The inserter's files of those pages.
    TempFolder out;
    for (int64_t page : {0x300, 0x301, 0x302}) {
        const std::string path = out.path + "/P" + PageNumberText(static_cast<int>(page)) + ".tti";
        WriteInserterTti(page, 1, path);
        FinishInserterWrites();
        const std::string file = ReadTextFile(path);
        ASSERT_FALSE(file.empty()) << path;
        for (const std::string& line : SplitLines(file)) {
            // Only the description lines are held to printable bytes; the OL lines write their
            // attribute codes with an ESC on purpose.
            if (!line.starts_with("DE,")) continue;
            const std::string text = line.substr(0, line.size() - 1);  // the CR of CR LF
            for (unsigned char c : text) EXPECT_GE(c, 0x20) << path << ": " << text;
        }
    }

    // A forecast's texts too: the sunrise time shows as the time.
    std::string forecast = ReadTextFile(ORVIK_SOURCE_DIR "/tests/e2e/feeds/v1/forecast");
    const size_t sunrise = forecast.find("06:38");
    ASSERT_NE(sunrise, std::string::npos);
    // Goes in right after the five characters of the time. The doubled backslash puts the escape
    // itself into the text, for the forecast's reader to decode, and not a raw byte.
    forecast.insert(sunrise + 5, "\\u001b\\u0007");
    FeedDefinition weather;
    weather.active = true;
    weather.kind = FeedKind::Weather;
    weather.page = 0x350;
    weather.title = "Leeds";
    ASSERT_TRUE(BuildWeatherPage(weather, forecast));
    EXPECT_EQ(Row(*Page(0x350), 10, 11, 19),
              "\x03"
              "Sun 06:38 to 17:54");
}

}  // namespace

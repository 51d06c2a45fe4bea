// [feeds] lines into feed slots, and the scheduling of fetches by RunFeeds.
#include <fstream>

#include "authoring/feeds.h"
#include "core/ini.h"
#include "core/settings.h"
#include "feed_pages_fixture.h"

namespace {

struct FeedsConfig : FeedPagesTest {
    TempFolder dir;
    // The settings and the tick clock are this fixture's own to put back; the base then clears the
    // pages, the feeds and the pinned time.
    void TearDown() override {
        ResetBoardSettings();
        SetTestTickMs(-1);
        FeedPagesTest::TearDown();
    }
    // The stream is a temporary that closes at the end of its statement, so the whole section is
    // on disk before ReadFeedsConfig opens the file.
    void ReadWith(const std::string& section) {
        BoardSettings.iniPath = dir.path + "/orvik.ini";
        std::ofstream(BoardSettings.iniPath) << section;
        ReadFeedsConfig();
    }
    static int Active() {
        int n = 0;
        for (const FeedDefinition& f : FeedSlots) n += f.active ? 1 : 0;
        return n;
    }
};

TEST_F(FeedsConfig, NewsLinesTakePageMinutesUrlAndTitle) {
    struct Case {
        const char* key;
        const char* value;
        bool accepted;
        int64_t page, minutes;
        const char* url;
        const char* title;
    };
    const Case cases[] = {
        {"news1", "300, 30, http://a.example/rss.xml, News, Views, and More ", true, 0x300, 30,
         "http://a.example/rss.xml", "News, Views, and More"},
        {"NEWS", "301,60,https://user@b.example:8443/feed?x=1", true, 0x301, 60,
         "https://user@b.example:8443/feed?x=1", "b.example"},
        {"newsfoo", "3A0, 0, http://c.example/", true, 0x3A0, 5, "http://c.example/", "c.example"},
        {"news2", "900, 30, http://c.example/", false, 0, 0, "", ""},
        {"news3", "300, 30, , Title", false, 0, 0, "", ""},
        {"news4", "300, 30", false, 0, 0, "", ""},
        {"other", "300, 30, http://c.example/", false, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        FeedDefinition slot;
        EXPECT_EQ(ParseFeedLine(c.key, c.value, slot), c.accepted) << c.value;
        if (!c.accepted) continue;
        EXPECT_EQ(slot.kind, FeedKind::News);
        EXPECT_EQ(slot.page, c.page) << c.value;
        EXPECT_EQ(slot.minutes, c.minutes) << c.value;
        EXPECT_EQ(slot.url, c.url);
        EXPECT_EQ(slot.title, c.title);
    }
}

TEST_F(FeedsConfig, WeatherLinesBuildTheForecastAddress) {
    FeedDefinition slot;
    ASSERT_TRUE(ParseFeedLine("Weather1", "350, 60, 53.8, -1.55", slot));
    EXPECT_EQ(slot.kind, FeedKind::Weather);
    EXPECT_EQ(slot.title, "Weather");
    EXPECT_EQ(slot.units, "");
    // Coordinates go out with four decimals, so -1.55 becomes -1.5500.
    EXPECT_EQ(slot.url,
              "https://api.open-meteo.com/v1/forecast?latitude=53.8000&longitude=-1.5500"
              "&current=temperature_2m,apparent_temperature,relative_humidity_2m,weather_code,"
              "wind_speed_10m,wind_direction_10m"
              "&daily=weather_code,temperature_2m_max,temperature_2m_min,sunrise,sunset"
              "&timezone=auto&forecast_days=7");
    // The same slot is parsed into again, so title, units and address must all be replaced. The
    // units word is trimmed and put in lower case, and imperial adds the two unit parameters at
    // the end of the address.
    ASSERT_TRUE(ParseFeedLine("weatherx", "351, 60, 40.7, -74, New York, IMPERIAL ", slot));
    EXPECT_EQ(slot.title, "New York");
    EXPECT_EQ(slot.units, "imperial");
    EXPECT_NE(slot.url.find("?latitude=40.7000&longitude=-74.0000&"), std::string::npos);
    EXPECT_TRUE(slot.url.ends_with("&temperature_unit=fahrenheit&wind_speed_unit=mph"));
    EXPECT_FALSE(ParseFeedLine("weather2", "8FF0, 60, 1, 2", slot));
}

TEST_F(FeedsConfig, ReadsTheSectionWithItsFloorsAndLogLines) {
    // Due times count from this tick. The first feed is due 3000 ms after the read and the next
    // one 1000 ms later, hence 103000 and 104000 below.
    SetTestTickMs(100000);
    ReadWith(
        "[feeds]\r\nstories = 0\r\nopen_meteo = http://127.0.0.1:9/v1/forecast\r\n"
        "news1 = 900, 30, http://x/\r\nnews2 = 300, 30, http://x/rss\r\n"
        "weather1 = 350, 1, 53.8, -1.55\r\nnote = ignored\r\n");
    EXPECT_EQ(FeedSettings.stories, 1);
    EXPECT_EQ(Active(), 2);
    // The refused news1 line uses up no slot, so news2 lands in the first one.
    EXPECT_EQ(FeedSlots[0].page, 0x300);
    EXPECT_EQ(FeedSlots[0].nextDueMs, 103000);
    EXPECT_EQ(FeedSlots[1].nextDueMs, 104000);
    // One minute in the line is raised to the floor of 5, as stories = 0 was raised to 1.
    EXPECT_EQ(FeedSlots[1].minutes, 5);
    EXPECT_TRUE(FeedSlots[1].url.starts_with("http://127.0.0.1:9/v1/forecast?latitude="));
    EXPECT_TRUE(
        LogHas("feeds: news1 isn't right (page, minutes, then the rest): 900, 30, http://x/"));
    EXPECT_TRUE(LogHas("feeds: 2 feeds for live pages"));

    std::string many = "[feeds]\nstories = 50\n";
    // Forty good lines meet 32 slots: the surplus is left out, and stories is held to its ceiling
    // of 20.
    for (int i = 0; i < 40; ++i) many += "news" + std::to_string(i) + " = 300, 30, http://x/\n";
    ReadWith(many);
    EXPECT_EQ(FeedSettings.stories, 20);
    EXPECT_EQ(Active(), 32);

    // Without a [feeds] section a new read still empties the slots of the last one and brings the
    // defaults back.
    ReadWith("[system]\nname = x\n");
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(FeedSettings.stories, 10);
    EXPECT_EQ(FeedSettings.openMeteo, "https://api.open-meteo.com/v1/forecast");
}

TEST_F(FeedsConfig, RunFeedsStartsAFetchWhenDueAndOnlyOneAtATime) {
    // The read at 1000 makes the feed due at 4000, so the first RunFeeds below starts nothing.
    SetTestTickMs(1000);
    // Nothing listens on port 9 of loopback: the fetch fails fast, twice.
    ReadWith("[feeds]\nnews1 = 300, 5, http://127.0.0.1:9/rss\n");
    RunFeeds();
    EXPECT_FALSE(FeedSlots[0].busy);
    SetTestTickMs(4000);
    RunFeeds();
    EXPECT_TRUE(FeedSlots[0].busy);
    // The next due time is counted from the start of the fetch, not from its end: 4000 + 300000 =
    // 304000.
    EXPECT_EQ(FeedSlots[0].nextDueMs, 4000 + 5 * 60000);
    // Waits up to 400 x 25 ms = 10 s of real time, since the pinned tick doesn't move. The lock is
    // let go before each sleep so that the fetch can take it to report that it is done.
    for (int i = 0; i < 400; ++i) {
        {
            std::lock_guard<std::mutex> hold(FeedsLock);
            if (FeedSlots[0].done) break;
        }
        SleepMs(25);
    }
    SetTestTickMs(4000 + 10 * 60000);  // due again, but the finished fetch is applied first
    RunFeeds();
    EXPECT_FALSE(FeedSlots[0].busy);
    EXPECT_TRUE(LogHas("feeds: couldn't fetch http://127.0.0.1:9/rss ("));
    EXPECT_TRUE(LogHas("); page 300 keeps what it had"));
    // The pass before only took in the finished fetch and cleared busy; it takes this second pass
    // to start the one that is due.
    RunFeeds();
    EXPECT_TRUE(FeedSlots[0].busy);
    // Waits for the second fetch as well, so that it has ended before TearDown resets the feeds.
    for (int i = 0; i < 400; ++i) {
        {
            std::lock_guard<std::mutex> hold(FeedsLock);
            if (FeedSlots[0].done) break;
        }
        SleepMs(25);
    }
}

}  // namespace

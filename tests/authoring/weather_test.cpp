// The weather page: the code table, the compass, rounding, and the page a forecast makes.
#include "authoring/weather.h"

#include <nlohmann/json.hpp>

#include "core/text.h"
#include "feed_pages_fixture.h"
#include "support/e2e.h"

namespace {

// A code without a name of its own shows as "Code" and its number, yet still gets a colour and
// picture: 72 is drawn like snow grains (7, 5), 97 like thunderstorms (5, 6). Codes outside the
// groups, such as 4 and 100, come out like rain (6, 4).
TEST(WeatherTables, CodesGiveWordsColoursAndPictures) {
    struct Case {
        int64_t code;
        const char* words;
        int colour, picture;
    };
    // The groups are not one rising run: 77 is drawn as snow, 82 as rain and 86 as snow again.
    const Case cases[] = {
        {0, "Clear sky", 3, 0},
        {1, "Mainly clear", 3, 0},
        {2, "Partly cloudy", 7, 1},
        {3, "Overcast", 7, 2},
        {48, "Fog", 7, 3},
        {57, "Freezing drizzle", 6, 4},
        {65, "Heavy rain", 6, 4},
        {72, "Code 72", 7, 5},
        {77, "Snow grains", 7, 5},
        {86, "Snow showers", 7, 5},
        {82, "Violent showers", 6, 4},
        {95, "Thunderstorms", 5, 6},
        {97, "Code 97", 5, 6},
        {99, "Thunder and hail", 5, 6},
        {4, "Code 4", 6, 4},
        {100, "Code 100", 6, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WeatherWords(c.code), c.words);
        EXPECT_EQ(WeatherColour(c.code), c.colour) << c.code;
        EXPECT_EQ(WeatherPictureKind(c.code), c.picture) << c.code;
    }
}

TEST(WeatherTables, CompassAndRounding) {
    // Each point covers 45 degrees centred on itself, so the borders lie at half degrees: 22.5
    // parts 22 (N) from 23 (NE), and 337.5 parts 337 (NW) from 338 (N). 360 wraps round to N.
    const std::pair<int64_t, const char*> points[] = {
        {0, "N"},   {22, "N"},   {23, "NE"}, {67, "NE"}, {68, "E"},
        {180, "S"}, {337, "NW"}, {338, "N"}, {359, "N"}, {360, "N"}};
    for (const auto& [degrees, point] : points) EXPECT_EQ(CompassPoint(degrees), point) << degrees;
    // Halves move away from zero on both sides. Adding a half and rounding down would give -2 for
    // -2.5, and rounding to even would give 2 for 2.5.
    const std::pair<double, int64_t> rounded[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0},
                                                  {0.5, 1}, {2.49, 2},  {-7.5, -8}};
    for (const auto& [value, whole] : rounded) EXPECT_EQ(RoundHalfAway(value), whole) << value;
}

TEST(WeatherTables, PictureCellsAndColours) {
    TeletextPage p;
    ClearPage(p, 0x350, 0);
    // The colour code sits in the cell left of the picture: 19 is mosaic yellow, 23 mosaic white.
    // A mosaic character is 32 plus a bit for each lit pixel of its 2 by 3 block: 1 and 2 on top,
    // 4 and 8 in the middle, 16 and 64 below.
    DrawWeatherPicture(p, 7, 2, 1);  // sun and cloud: YYWW
    EXPECT_EQ(GetCell(p, 7, 1), 19);
    EXPECT_EQ(GetCell(p, 8, 1), 19);
    EXPECT_EQ(GetCell(p, 9, 1), 23);
    EXPECT_EQ(GetCell(p, 10, 1), 23);
    // Character 0 of row 0 covers pixel rows 0-2, columns 0-1: "..", "..", ".." -> blank.
    EXPECT_EQ(GetCell(p, 7, 2), 32);
    // Character 1: rows 0-2, columns 2-3: "#.", ".#", ".." -> 1 + 8.
    EXPECT_EQ(GetCell(p, 7, 3), 32 + 1 + 8);
    // Character 0 of row 3: rows 9-11, columns 0-1: "##", ".#", ".." -> 1 + 2 + 8.
    EXPECT_EQ(GetCell(p, 10, 2), 32 + 1 + 2 + 8);
    ClearPage(p, 0x350, 0);
    DrawWeatherPicture(p, 0, 1, 4);  // rain: WWCC, bottom pixel row of row 3 "#...#..."
    EXPECT_EQ(GetCell(p, 3, 0), 22);
    EXPECT_EQ(GetCell(p, 3, 1), 32 + 8 + 16);  // rows 9-11 cols 0-1: "..", ".#", "#."
    EXPECT_EQ(GetCell(p, 2, 1), 32 + 64);      // rows 6-8 cols 0-1: "..", "..", ".#"
}

struct WeatherPage : FeedPagesTest {
    FeedDefinition feed;
    std::string forecast = ReadTextFile(ORVIK_SOURCE_DIR "/tests/e2e/feeds/v1/forecast");
    void SetUp() override {
        FeedPagesTest::SetUp();
        feed.active = true;
        feed.kind = FeedKind::Weather;
        feed.page = 0x350;
        feed.title = "Leeds";
    }
    // Looks the page up at each call, so it also sees a rebuilt page. A missing page gives a text
    // that fails the comparison instead of a null dereference.
    std::string Shown(int row, int from, int length) {
        const TeletextPage* p = Page(0x350);
        return p == nullptr ? "(no page)" : Row(*p, row, from, length);
    }
};

TEST_F(WeatherPage, ShowsTheCurrentConditionsAndTheDays) {
    ASSERT_FALSE(forecast.empty());
    ASSERT_TRUE(BuildWeatherPage(feed, forecast));
    const TeletextPage* p = Page(0x350);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->description, "Weather: Leeds");
    EXPECT_EQ(Shown(1, 0, 19),
              "\x04\x1D\x03\x0D"
              "Weather  Leeds ");
    EXPECT_EQ(Shown(4, 0, 40),
              "\x07\x0D"
              "Now -3C  Partly cloudy" +
                  std::string(16, ' '));
    EXPECT_EQ(GetCell(*p, 7, 1), 19);
    EXPECT_EQ(GetCell(*p, 10, 1), 23);
    // The literal is split after the control code because a hex escape takes every hex digit that
    // follows: the "Fee" of "Feels" would join the 07.
    EXPECT_EQ(Shown(7, 11, 15),
              "\x07"
              "Feels like 0C ");
    EXPECT_EQ(Shown(8, 11, 16),
              "\x06"
              "Wind 13 km/h NE");
    EXPECT_EQ(Shown(9, 11, 13),
              "\x06"
              "Humidity 81%");
    EXPECT_EQ(Shown(10, 11, 19),
              "\x03"
              "Sun 06:38 to 17:54");
    EXPECT_EQ(Shown(12, 0, 38),
              "\x04\x1D\x07"
              "Day     Weather            Low High");
    // In a day row the name starts at column 2, the words at 10, the low at 29 and the high at 34,
    // each with its colour code in the cell before.
    EXPECT_EQ(Shown(13, 0, 37),
              " \x07"
              "Today  \x07"
              "Partly cloudy     \x06 -2 \x03  7");
    EXPECT_EQ(Shown(14, 1, 6), "\x07Wed 6");
    EXPECT_EQ(Shown(15, 9, 8),
              "\x07"
              "Code 72");
    EXPECT_EQ(Shown(16, 9, 8),
              "\x05"
              "Code 97");
    EXPECT_EQ(Shown(19, 9, 10),
              "\x03"
              "Clear sky");
    EXPECT_EQ(Shown(20, 0, 40), std::string(40, ' '));
    EXPECT_EQ(Shown(21, 0, 33),
              "\x02"
              "Updated 14:07, temperatures in C");
    EXPECT_EQ(Shown(22, 0, 38),
              "\x07"
              "Forecast data from api.open-meteo.com");
    // Page numbers carry their decimal digits in hex: 0x102 is page 102.
    EXPECT_EQ(p->fastext[0], 0x100);
    EXPECT_EQ(p->fastext[1], 0x102);
    EXPECT_EQ(p->fastext[2], 0x150);
    EXPECT_EQ(p->fastext[3], 0x100);
}

TEST_F(WeatherPage, UnitsDaysAndMissingValues) {
    feed.units = "imperial";
    nlohmann::json a = nlohmann::json::parse(forecast);
    // A missing code counts as 0, hence "Clear sky" in colour 3 below.
    a["current"].erase("weather_code");
    a["current"]["temperature_2m"] = 41.5;
    for (const char* key : {"time", "weather_code", "temperature_2m_max", "temperature_2m_min"}) {
        auto& list = a["daily"][key];
        list.erase(list.begin() + 3, list.end());
    }
    ASSERT_TRUE(BuildWeatherPage(feed, a.dump()));
    EXPECT_EQ(Shown(4, 2, 20), "Now 42F  Clear sky  ");
    EXPECT_EQ(GetCell(*Page(0x350), 4, 0), 3);
    // The units setting changes the label but not the number: 13 km/h became 13 mph.
    EXPECT_EQ(Shown(8, 12, 14), "Wind 13 mph NE");
    EXPECT_EQ(Shown(15, 1, 4),
              "\x07"
              "Thu");
    EXPECT_EQ(Shown(16, 0, 40), std::string(40, ' '));

    a = nlohmann::json::parse(forecast);
    // Adds 2024-03-12 to 2024-03-14. The page still ends with its seventh day, Mon 11 on row 19.
    for (int i = 0; i < 3; ++i) a["daily"]["time"].push_back("2024-03-1" + std::to_string(2 + i));
    a["daily"].erase("sunrise");
    ASSERT_TRUE(BuildWeatherPage(feed, a.dump()));
    EXPECT_EQ(Shown(19, 1, 7), "\x07Mon 11");
    EXPECT_EQ(Shown(20, 0, 40), std::string(40, ' '));
    // Without a sunrise the whole sun line goes, not just its first time.
    EXPECT_EQ(Shown(10, 11, 29), std::string(29, ' '));
    EXPECT_EQ(CountSubpages(0x350), 1);
}

TEST_F(WeatherPage, RefusedAnswersKeepThePage) {
    ASSERT_TRUE(BuildWeatherPage(feed, forecast));
    EXPECT_FALSE(BuildWeatherPage(feed, "<html>not json</html>"));
    EXPECT_TRUE(LogHas("feeds: the weather for Leeds didn't come back as JSON"));
    EXPECT_FALSE(BuildWeatherPage(feed, R"({"error":true,"reason":"Latitude must be in range"})"));
    EXPECT_TRUE(LogHas("feeds: the weather for Leeds: Latitude must be in range"));
    EXPECT_FALSE(BuildWeatherPage(feed, "[1,2]"));
    EXPECT_TRUE(LogHas("feeds: the weather for Leeds: no forecast in the answer"));
    EXPECT_NE(Page(0x350), nullptr);

    ClearPageStore();
    StoreFilePage(0x350);
    // With no feed page numbers on record, the page at 0x350 counts as the file's own, so even a
    // good forecast must not replace it.
    FeedPageNumbers.clear();
    EXPECT_FALSE(BuildWeatherPage(feed, forecast));
    EXPECT_TRUE(LogHas("feeds: page 350 is a page from a file already; the weather needs another"));
    EXPECT_EQ(Page(0x350)->sourceFile, "file");
}

}  // namespace

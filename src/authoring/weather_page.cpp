// BuildWeatherPage: the forecast answer read by field path (a missing number reads 0, never
// fails) and laid out as the weather feed's one page.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "authoring/feed_pages.h"
#include "authoring/weather.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "teletext/live_draw.h"
#include "teletext/page_store.h"

namespace {

using Json = nlohmann::json;
// Teletext colour numbers, on the same scale as WeatherColour's results. They double as the
// spacing codes themselves, which is why kBlue can go straight into a cell with SetCell.
constexpr int kGreen = 2, kYellow = 3, kBlue = 4, kCyan = 6, kWhite = 7;

// Gives nullptr for a missing key or a value that isn't an object, so a lookup needs no check of
// the type first. The pointer leads into the parsed answer and is good only while that lives.
const Json* Member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Accepts the nullptr Member may return, so the two chain; a short array gives nullptr too.
const Json* Item(const Json* array, size_t i) {
    if (array == nullptr || !array->is_array() || i >= array->size()) return nullptr;
    return &(*array)[i];
}

// A number sent as a JSON string counts as missing: "12" in quotes reads 0.
double Number(const Json* value) {
    return value != nullptr && value->is_number() ? value->get<double>() : 0.0;
}

// A text of the answer, without the control characters a hostile one could carry onto the page.
std::string Text(const Json* value) {
    return value != nullptr && value->is_string() ? StripControlChars(value->get<std::string>())
                                                  : std::string();
}

// Goes through an integer, so -0.4 prints as "0" and never as "-0".
std::string Whole(double value) {
    return std::to_string(RoundHalfAway(value));
}

// Pads but never cuts: "5" at width 3 becomes "  5", while a longer text comes back whole.
std::string RightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Cuts the clock time off the end of a timestamp: the last 5 of "2030-05-01T05:12" are "05:12".
std::string LastChars(const std::string& text, size_t n) {
    return text.size() <= n ? text : text.substr(text.size() - n);
}

// "Today" for the first day, else "Mon 7" from the day's "yyyy-mm-dd".
std::string DayLabel(size_t i, const std::string& date) {
    if (i == 0) return "Today";
    int year = 0, month = 0, day = 0;
    // A date that doesn't parse is shown as its own first 7 characters instead of being given a
    // made-up weekday.
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3 || month < 1 ||
        month > 12 || day < 1 || day > 31)
        return FirstChars(date, 7);
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // Noon is far from both midnights, so a clock change of an hour can't move the result to a
    // neighbouring day.
    const LocalTime t = SplitLocalSeconds(MakeLocalSeconds(year, month, day, 12, 0, 0));
    return std::string(kDays[t.weekday % 7]) + " " + std::to_string(day);
}

}  // namespace

// Works in two stages: the answer is checked first, and only then is the feed's old page dropped
// and a new one laid out. After the checks nothing fails the build; missing fields become 0 or
// empty text.
bool BuildWeatherPage(FeedDefinition& feed, std::string_view body) {
    const std::string& place = feed.title;
    // The false turns off exceptions: bad JSON comes back as a discarded value, tested next.
    const Json answer = Json::parse(body.begin(), body.end(), nullptr, false);
    if (answer.is_discarded()) {
        LogLine("feeds: the weather for " + place + " didn't come back as JSON");
        return false;
    }
    const Json* current = Member(answer, "current");
    if (current == nullptr || !current->is_object()) {
        // An error answer may carry its own reason. Member also copes with an answer that isn't an
        // object, such as [], which ends in the general wording.
        std::string reason = Text(Member(answer, "reason"));
        if (reason.empty()) reason = "no forecast in the answer";
        LogLine("feeds: the weather for " + place + ": " + reason);
        return false;
    }
    // Must stay below the checks above, or a failed fetch would cost the old page.
    DropFeedPages(feed.page, 0);
    if (!FeedMayUsePage(feed.page)) {
        LogLine("feeds: page " + PageNumberText(static_cast<int>(feed.page)) +
                " is a page from a file already; the weather needs another");
        return false;
    }
    // Selects labels only. The figures are printed as they came, so the answer must already be in
    // the feed's units; any text other than "imperial" is labelled metric.
    const bool imperial = feed.units == "imperial";
    const std::string unit = imperial ? "F" : "C";
    const std::string windUnit = imperial ? " mph" : " km/h";
    const int64_t code = static_cast<int64_t>(Number(Member(*current, "weather_code")));
    const Json* daily = Member(answer, "daily");
    const std::string sunrise = Text(Item(daily ? Member(*daily, "sunrise") : nullptr, 0));
    const std::string sunset = Text(Item(daily ? Member(*daily, "sunset") : nullptr, 0));

    TeletextPage page;
    ClearPage(page, feed.page, 0);
    page.description = "Weather: " + place;
    WriteTitleBand(page, 1, kBlue, kYellow, "Weather  " + place);
    // Colour and double height each take a cell, so the text starts at column 2, and 37 characters
    // end at column 38 of the 40. Double height also covers row 5, which is left without text.
    SetCell(page, 4, 0, WeatherColour(code));
    SetCell(page, 4, 1, kCodeDoubleHeight);
    WriteTextToPage(page, 4, 2,
                    FitChars("Now " + Whole(Number(Member(*current, "temperature_2m"))) + unit +
                                 "  " + WeatherWords(code),
                             37));
    // Fills rows 7 to 10 and columns 2 to 9, with its colour codes in column 1; the readings
    // beside it start at column 11 to stay clear.
    DrawWeatherPicture(page, 7, 2, WeatherPictureKind(code));
    WriteColouredText(
        page, 7, 11, kWhite,
        "Feels like " + Whole(Number(Member(*current, "apparent_temperature"))) + unit);
    WriteColouredText(
        page, 8, 11, kCyan,
        "Wind " + Whole(Number(Member(*current, "wind_speed_10m"))) + windUnit + " " +
            CompassPoint(RoundHalfAway(Number(Member(*current, "wind_direction_10m")))));
    WriteColouredText(page, 9, 11, kCyan,
                      "Humidity " + Whole(Number(Member(*current, "relative_humidity_2m"))) + "%");
    if (!sunrise.empty())
        WriteColouredText(page, 10, 11, kYellow,
                          "Sun " + LastChars(sunrise, 5) + " to " + LastChars(sunset, 5));
    SetCell(page, 12, 0, kBlue);
    // New background takes the foreground colour in force, so the blue must be set in the cell
    // before it; the text then switches to white.
    SetCell(page, 12, 1, kCodeNewBackground);
    WriteColouredText(page, 12, 2, kWhite, "Day     Weather            Low High");

    const Json* days = daily ? Member(*daily, "time") : nullptr;
    // The time array sets the number of days, at most 7, which fills rows 13 to 19 and stays above
    // the footer at row 21. Without it the page is still built, with no day rows.
    const size_t n = days != nullptr && days->is_array() ? std::min<size_t>(days->size(), 7) : 0;
    // The daily arrays run in parallel: index i is the same day in each.
    auto dailyValue = [daily](const char* key, size_t i) {
        return Item(daily ? Member(*daily, key) : nullptr, i);
    };
    for (size_t i = 0; i < n; ++i) {
        const int64_t row = 13 + static_cast<int64_t>(i);
        const int64_t dayCode = static_cast<int64_t>(Number(dailyValue("weather_code", i)));
        WriteColouredText(page, row, 1, kWhite, DayLabel(i, Text(Item(days, i))));
        // Cut to 18 characters so that long words end before the low temperature at column 28.
        WriteColouredText(page, row, 9, WeatherColour(dayCode),
                          FitChars(WeatherWords(dayCode), 18));
        WriteColouredText(page, row, 28, kCyan,
                          RightAligned(Whole(Number(dailyValue("temperature_2m_min", i))), 3));
        WriteColouredText(page, row, 33, kYellow,
                          RightAligned(Whole(Number(dailyValue("temperature_2m_max", i))), 3));
    }
    // This is the time the page was built, by the server's clock, not a time from the answer.
    const LocalTime t = SplitLocalSeconds(NowSeconds());
    char clock[8];
    std::snprintf(clock, sizeof clock, "%02d:%02d", t.hour, t.minute);
    WriteColouredText(page, 21, 0, kGreen,
                      std::string("Updated ") + clock + ", temperatures in " + unit);
    WriteColouredText(page, 22, 0, kWhite, "Forecast data from " + UrlHost(FeedSettings.openMeteo));
    // The page numbers are written in hex so that the digits read as the page: 0x150 is page 150.
    SetFastextRow(page, 0x100, 0x102, 0x150, 0x100, {"Front", "Pages", "News", "Index"});
    AddFeedPage(page);
    SortPageStore();
    return true;
}

// The feed table: [feeds] read at start-up, and the main-loop service that hands finished
// fetches to the page builders and starts the fetches that are due.
#include "authoring/feeds.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "authoring/news_feed.h"
#include "authoring/weather.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"

// Made once and never freed: a fetch thread that outlives the main loop at exit still finds
// its slot and the lock in place.
std::array<FeedDefinition, kFeedSlots>& FeedSlots = *new std::array<FeedDefinition, kFeedSlots>();
// Guards the answer fields (body, status, error, done) that FetchFeed writes. The busy and
// nextDueMs fields are changed only by the main loop's side, which is why RunFeeds reads them
// without the lock.
std::mutex& FeedsLock = *new std::mutex();
FeedSettingsData FeedSettings;

namespace {

constexpr int64_t kFirstFetchMs = 3000;
constexpr int64_t kFetchSpreadMs = 1000;

// std::from_chars refuses a leading plus, so it is stepped over. It always reads a decimal point,
// whatever the locale, and text that is no number leaves 0.
double DecimalNumber(const std::string& text) {
    double value = 0;
    const char* begin = text.data();
    if (!text.empty() && *begin == '+') ++begin;
    std::from_chars(begin, text.data() + text.size(), value);
    return value;
}

std::string FourDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// A missing field reads as empty, so a short line gets as far as the checks at the end of
// ParseFeedLine.
std::string Field(const std::vector<std::string>& fields, size_t i) {
    return i < fields.size() ? TrimSpaces(fields[i]) : std::string();
}

void StartFetch(int slot) {
    FeedDefinition& feed = FeedSlots[static_cast<size_t>(slot)];
    try {
        // The thread gets its own copy of the URL and is never joined; its answer comes back
        // through the slot.
        std::thread(FetchFeed, slot, feed.url).detach();
    } catch (const std::system_error& e) {
        // Without this the slot would look occupied for good. The next try comes at the due time
        // RunFeeds has already set.
        feed.busy = false;
        LogLine("feeds: couldn't start a fetch of " + feed.url + " (" + e.what() + ")");
    }
}

}  // namespace

// Cuts the scheme, then everything from the first slash, question mark or hash, then a login up to
// the last @, and the port last.
std::string UrlHost(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    // A bracketed IPv6 address has colons of its own, so it is taken up to its bracket before the
    // port is looked for.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        return authority.substr(0, close == std::string::npos ? close : close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

bool ParseFeedLine(const std::string& key, const std::string& value, FeedDefinition& slot) {
    const std::string name = LowerAscii(key);
    const std::vector<std::string> fields = SplitAt(value, ',');
    // Filled on the side and copied over only when the line passes, so a refused line leaves the
    // slot as it was.
    FeedDefinition made;
    made.page = ParsePageNumber(Field(fields, 0));
    made.minutes = LeadingInteger(Field(fields, 1));
    if (name.rfind("news", 0) == 0) {
        made.kind = FeedKind::News;
        made.url = Field(fields, 2);
        // Finds the third comma in the raw value, because the title may hold commas itself: after
        // page, minutes and URL, "News, sport" stays whole where the split fields would give only
        // "News".
        size_t third = std::string::npos;
        for (int i = 0; i < 3; ++i) {
            third = value.find(',', i == 0 ? 0 : third + 1);
            if (third == std::string::npos) break;
        }
        made.title = third == std::string::npos ? "" : TrimSpaces(value.substr(third + 1));
        if (made.title.empty()) made.title = UrlHost(made.url);
    } else if (name.rfind("weather", 0) == 0) {
        made.kind = FeedKind::Weather;
        made.latitude = DecimalNumber(Field(fields, 2));
        made.longitude = DecimalNumber(Field(fields, 3));
        made.title = Field(fields, 4);
        if (made.title.empty()) made.title = "Weather";
        made.units = LowerAscii(Field(fields, 5));
        made.url = FeedSettings.openMeteo + "?latitude=" + FourDecimals(made.latitude) +
                   "&longitude=" + FourDecimals(made.longitude) +
                   "&current=temperature_2m,apparent_temperature,relative_humidity_2m,"
                   "weather_code,wind_speed_10m,wind_direction_10m"
                   "&daily=weather_code,temperature_2m_max,temperature_2m_min,sunrise,sunset"
                   "&timezone=auto&forecast_days=7";
        if (made.units == "imperial")
            made.url += "&temperature_unit=fahrenheit&wind_speed_unit=mph";
    } else {
        return false;
    }
    // Page numbers are hexadecimal, so page 100 is 0x100. The -1 of a number that can't be read
    // fails here as well.
    if (made.page < 0x100 || made.page > 0x8FF || made.url.empty()) return false;
    if (made.minutes < 5) made.minutes = 5;
    made.active = true;
    slot = made;
    return true;
}

void ResetFeeds() {
    std::lock_guard<std::mutex> hold(FeedsLock);
    for (FeedDefinition& feed : FeedSlots) feed = FeedDefinition();
    FeedSettings = FeedSettingsData();
}

void ReadFeedsConfig() {
    ResetFeeds();
    if (!OpenIni(BoardSettings.iniPath)) return;
    if (!SelectIniSection("feeds")) {
        CloseIni();
        return;
    }
    FeedSettings.stories = std::clamp<int64_t>(IniInt("stories", 10), 1, 20);
    // Must be read before the feed lines, as ParseFeedLine builds the weather URL from it.
    FeedSettings.openMeteo = IniString("open_meteo", FeedSettings.openMeteo);
    const int64_t now = TickMs();
    int accepted = 0;
    RewindIniKeys();
    // Only accepted lines count, so a refused line's slot goes to the next one and the active
    // feeds stay packed from slot 0. Lines beyond kFeedSlots are not read.
    while (accepted < kFeedSlots && NextIniKey()) {
        const std::string key = LowerAscii(IniKeyName());
        if (key.rfind("news", 0) != 0 && key.rfind("weather", 0) != 0) continue;
        FeedDefinition& slot = FeedSlots[static_cast<size_t>(accepted)];
        if (!ParseFeedLine(key, IniKeyValue(), slot)) {
            LogLine("feeds: " + key +
                    " isn't right (page, minutes, then the rest): " + IniKeyValue());
            continue;
        }
        // Spreads the first fetches out: the third feed, with accepted at 2, is due 3000 + 2000 =
        // 5000 ms from now.
        slot.nextDueMs = now + kFirstFetchMs + kFetchSpreadMs * accepted;
        ++accepted;
    }
    CloseIni();
    if (accepted > 0) LogLine("feeds: " + CountedText(accepted, "feed") + " for live pages");
}

void RunFeeds() {
    const int64_t now = TickMs();
    for (int i = 0; i < kFeedSlots; ++i) {
        FeedDefinition& feed = FeedSlots[static_cast<size_t>(i)];
        if (!feed.active) continue;
        bool done;
        {
            // Held for this one read only. ApplyFeedResult locks the same mutex, which is not
            // recursive, so calling it inside this block would deadlock.
            std::lock_guard<std::mutex> hold(FeedsLock);
            done = feed.done;
        }
        if (done) {
            ApplyFeedResult(i);
        } else if (!feed.busy && now >= feed.nextDueMs) {
            feed.busy = true;
            // Counted from the start of the fetch, so 15 minutes puts the next one 900000 ms from
            // now. A fetch still running then isn't doubled, because busy is tested first.
            feed.nextDueMs = now + feed.minutes * 60000;
            StartFetch(i);
        }
    }
}

void ApplyFeedResult(int slot) {
    FeedDefinition& feed = FeedSlots[static_cast<size_t>(slot)];
    std::string body, error;
    int64_t status;
    {
        std::lock_guard<std::mutex> hold(FeedsLock);
        // Swapping takes the body without copying it under the lock. The parsing and page building
        // below run with the lock released, so other fetches can deliver meanwhile.
        body.swap(feed.body);
        feed.body.clear();
        status = feed.status;
        error = feed.error;
        feed.done = false;
        feed.busy = false;
    }
    if (status != 200 || body.empty()) {
        if (error.empty()) error = "status " + std::to_string(status);
        LogLine("feeds: couldn't fetch " + feed.url + " (" + error + "); page " +
                PageNumberText(static_cast<int>(feed.page)) + " keeps what it had");
        // Returns before any builder runs, so the old pages stay up until a later fetch succeeds.
        return;
    }
    if (feed.kind == FeedKind::Weather) {
        if (BuildWeatherPage(feed, body)) feed.lastFetched = NowSeconds();
        return;
    }
    std::string channelTitle;
    const std::vector<NewsItem> items = ParseFeedItems(body, channelTitle);
    // An answer without stories also ends here, before BuildNewsPages could replace pages, and
    // lastFetched keeps the time of the last good fetch.
    if (items.empty()) {
        LogLine("feeds: " + feed.url + " has no stories in it (is it RSS or Atom?)");
        return;
    }
    BuildNewsPages(feed, items, channelTitle);
    feed.lastFetched = NowSeconds();
}

// News and weather feeds: the 32 feed slots read from [feeds] at start-up, the main-loop
// service that starts due fetches on threads of their own and turns finished ones into pages.
// Invariants: the slots live for the whole run. FeedsLock guards exactly body, status, error
// and done of every slot; everything else in a slot is the main thread's alone, and a fetch
// thread reads nothing of its slot (it is handed a copy of the url).
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

enum class FeedKind { News = 0, Weather = 1 };

struct FeedDefinition {
    bool active = false;
    FeedKind kind = FeedKind::News;
    int64_t page = 0;
    int64_t minutes = 0;
    std::string url;
    std::string title;  // news: the feed's title; weather: the place
    double latitude = 0, longitude = 0;
    std::string units;
    bool busy = false;
    bool done = false;
    std::string body;
    int64_t status = 0;
    std::string error;
    int64_t nextDueMs = 0;
    int64_t storyPages = 0;
    int64_t lastFetched = 0;  // local seconds of the last successful build; 0 = not yet
};
constexpr int kFeedSlots = 32;
extern std::array<FeedDefinition, kFeedSlots>& FeedSlots;
extern std::mutex& FeedsLock;

struct FeedSettingsData {
    int64_t stories = 10;
    std::string openMeteo = "https://api.open-meteo.com/v1/forecast";
};
extern FeedSettingsData FeedSettings;

// Start-up: [feeds] of the ini into the slots, with its log lines.
void ReadFeedsConfig();
// Reads one "newsN"/"weatherN" line into the slot; false when it isn't a feed line that can be
// accepted (the key names neither kind, or the page or url is wrong). Minutes get their floor.
bool ParseFeedLine(const std::string& key, const std::string& value, FeedDefinition& slot);
// The host part of a url ("" when it has none).
std::string UrlHost(const std::string& url);
// Main loop, every pass: applies finished fetches and starts due ones.
void RunFeeds();
// The body of a fetch thread: GETs the url and stores the answer in the slot under the lock.
void FetchFeed(int slot, std::string url);
// Main loop: turns the slot's finished fetch into pages.
void ApplyFeedResult(int slot);
// Every slot inactive and idle, settings to their defaults (start-up and tests).
void ResetFeeds();

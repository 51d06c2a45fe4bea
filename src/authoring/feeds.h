// News and weather feeds: ReadFeedsConfig reads [feeds] into the feed slots; RunFeeds turns
// finished fetches into pages and starts due fetches. Not built yet: both do nothing.
#pragma once
#include <cstdint>

// One feed slot. The scheduler's "feeds" action makes every active slot due at once.
struct FeedDefinition {
    bool active = false;
    int64_t nextDueMs = 0;
};
constexpr int kFeedSlots = 32;
// The slots; all inactive until the feeds are built.
extern FeedDefinition FeedSlots[kFeedSlots];

void ReadFeedsConfig();
void RunFeeds();

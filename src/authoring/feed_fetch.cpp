// FetchFeed: the body of a feed's fetch thread. It touches nothing of the board but its own
// slot's answer fields, under FeedsLock, and ends without anyone waiting for it.
#include "authoring/feeds.h"
#include "platform/clock.h"
#include "platform/http_get.h"

namespace {
constexpr int64_t kFetchTimeoutMs = 20000;
constexpr int64_t kRetryPauseMs = 250;
// A feed's answer is held in memory whole; anything larger is refused.
constexpr int64_t kMaxFeedBytes = 8 << 20;
}  // namespace

void FetchFeed(int slot, std::string url) {
    HttpAnswer answer = HttpGet(url, kFetchTimeoutMs, kMaxFeedBytes);
    if (answer.status == 0 || answer.status >= 500) {
        SleepMs(kRetryPauseMs);
        answer = HttpGet(url, kFetchTimeoutMs, kMaxFeedBytes);
    }
    std::lock_guard<std::mutex> hold(FeedsLock);
    FeedDefinition& feed = FeedSlots[static_cast<size_t>(slot)];
    feed.body = std::move(answer.body);
    feed.status = answer.status;
    feed.error = std::move(answer.error);
    feed.done = true;
}

// Forecast answers (JSON) as a finished fetch hands them over: the current conditions, the sky's
// picture and the days drawn onto the weather page.
#include <mutex>

#include "authoring/feeds.h"
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Board();
    FeedDefinition& feed = FeedSlots[0];
    {
        std::lock_guard<std::mutex> hold(FeedsLock);
        feed.active = true;
        feed.kind = FeedKind::Weather;
        feed.page = 0x350;
        feed.url = "https://feeds.example/weather";
        feed.title = "Fuzz";
        feed.body.assign(reinterpret_cast<const char*>(data), size);
        feed.status = 200;
        feed.done = true;
    }
    ApplyFeedResult(0);
    return 0;
}

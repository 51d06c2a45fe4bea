// Forecast answers (JSON) as a finished fetch hands them over: the current conditions, the
// sky's picture and the days drawn onto the weather page.
#include "fuzz_feeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFeedBody(FeedKind::Weather, data, size);
    return 0;
}

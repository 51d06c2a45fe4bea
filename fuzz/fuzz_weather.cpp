// Forecast answers (JSON) as a finished fetch hands them over: the current conditions, the sky's
#include "fuzz_feeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFeedBody(FeedKind::Weather, data, size);
    return 0;
}

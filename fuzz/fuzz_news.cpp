// News feed bodies (RSS or Atom) as a finished fetch hands them over: the stories scanned,
// then the headlines page and the story pages built.
#include "fuzz_feeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFeedBody(FeedKind::News, data, size);
    return 0;
}

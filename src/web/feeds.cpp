#include "web/feeds.h"

// Not built yet.
std::string BuildRssFeed(int64_t) {
    return "";
}
std::string BuildAtomFeed(int64_t) {
    return "";
}
std::string BuildFilesFeed(bool) {
    return "";
}

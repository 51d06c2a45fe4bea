// Storage of the feed-made pages.
#include "authoring/feed_pages.h"

std::vector<TeletextPage> FeedPageList;
std::set<int64_t> FeedPageNumbers;

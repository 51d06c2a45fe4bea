// The pages the news and weather feeds make, kept for the page store to take back after every
// reload, and the set of page numbers those pages hold (the page editor refuses them). Empty
// until the feeds are built. Main thread only.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "teletext/page.h"

extern std::vector<TeletextPage> FeedPageList;
extern std::set<int64_t> FeedPageNumbers;

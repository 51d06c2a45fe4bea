// The RSS 2.0 and Atom feeds of the public messages (all areas, or one) and of the new files.
#pragma once
#include <cstdint>
#include <string>

// Each gives the feed's XML; "" answers the 404 page.
std::string BuildRssFeed(int64_t area);
std::string BuildAtomFeed(int64_t area);
std::string BuildFilesFeed(bool atom);

// News and weather feeds: ReadFeedsConfig reads [feeds] into the feed slots; RunFeeds turns
// finished fetches into pages and starts due fetches. Not built yet: both do nothing.
#pragma once

void ReadFeedsConfig();
void RunFeeds();

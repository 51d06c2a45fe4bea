// Placeholder: nothing to do until this part of the server is built.
#include "authoring/feeds.h"

FeedDefinition FeedSlots[kFeedSlots];

void ReadFeedsConfig() {}
void RunFeeds() {}

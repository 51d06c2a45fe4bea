// Placeholder: nothing to do until this part of the server is built.
#include "authoring/feeds.h"

void ReadFeedsConfig() {}
void RunFeeds() {}

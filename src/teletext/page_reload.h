// The reload's pieces that other parts call: feed pages into the store, and the folder signature
// the five-second watch compares. ReloadPages and CheckPagesFolder are in page_store.h.
#pragma once
#include <string>

#include "teletext/page.h"

// Copies a feed-made page into a store record (access level 10).
void CopyLiveEntryToPage(const TeletextPage& made, TeletextPage& record);
void AddFeedPages();
// Every "*.tti" entry's name, size and full-resolution time, then ScheduleSignature.
std::string PagesFolderSignature();

// The pages the board builds from its database on every load: how many subpages each has and
// the builder that fills a record with one of them (the layouts are in live_builders.h).
// Nothing is cached: every call reads the store, the settings and the database again.
#pragma once
#include <cstdint>
#include <vector>

#include "teletext/page.h"

// The subpage count of a live page, at least 1.
int64_t LiveSubpageCount(int64_t number);
// Clears the record for the number and subpage (every field ClearPage leaves alone emptied too,
// cycle 10), sets the page's description and cycle and draws its layout; row 0 is left for
// WritePageHeader.
void BuildLivePage(int64_t number, int64_t subpage, TeletextPage& into);
// Every subpage of the live page into the records, in order, each as BuildLivePage makes it,
// for a caller that sends them all at once (the inserter): the directory's list is made once.
void BuildLiveSubpages(int64_t number, std::vector<TeletextPage>& into);

// The pages the board builds from its database on every load: how many subpages each has and
// the builder that fills a record with one of them. Until their layouts are built each live
// number loads as an empty page.
#pragma once
#include <cstdint>

#include "teletext/page.h"

int64_t LiveSubpageCount(int64_t number);
// Clears the record for the number and subpage (every field ClearPage leaves alone emptied too,
// cycle 10) and draws the page's layout; row 0 is left for WritePageHeader.
void BuildLivePage(int64_t number, int64_t subpage, TeletextPage& into);

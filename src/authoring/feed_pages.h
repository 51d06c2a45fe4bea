// The pages the news and weather feeds make, kept for the page store to take back after every
// reload, and the set of page numbers those pages hold (the page editor refuses them); with
// the page arithmetic and the add and drop steps the feed builders use.
// Invariants: a number is in FeedPageNumbers exactly while a feed page of that number is in
// the page store; every FeedPageList record has access level 10. Main thread only.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "teletext/page.h"

extern std::vector<TeletextPage> FeedPageList;
extern std::set<int64_t> FeedPageNumbers;

// The page n places after the page, counted in decimal digits (309 + 1 is 310); -1 when that
// is no page (past 899, or the page has a hex letter).
int64_t PageNumberPlus(int64_t page, int64_t n);
// True when the number is a feed's already or no stored page holds it: a page from a file wins.
bool FeedMayUsePage(int64_t page);
// Drops the feed pages on the page and the count numbers after it; pages from files stay.
void DropFeedPages(int64_t page, int64_t count);
// Puts a copy of the made page into the page store and FeedPageList, in place of any feed page
// of the same number; the caller sorts the store once it has added all its pages.
void AddFeedPage(const TeletextPage& made);

// The page store: every teletext page the service can show, filled from the .tti files of the
// pages folder, the display schedule and the feeds; the response-frame map beside it; the shared
// buffer pages are loaded into for display; and the lookups, counts and header of a shown page.
// Invariants: PageStore is sorted by page number (stable) after every reload step, and the records
// of one number carry subpage indexes 0, 1, 2 ... in list order. Nothing may keep a pointer into
// the store across a main-loop step (every reload replaces it). Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "teletext/page.h"

struct ResponseFrameField {
    int64_t row = 0, column = 0, length = 40;
    std::string label;
};
struct ResponseFrame {
    std::vector<ResponseFrameField> fields;
    std::string action;
    int64_t destination = 0;
};

extern std::vector<TeletextPage> PageStore;
extern std::map<int64_t, ResponseFrame> ResponseFrames;
// Off while a reload reads the files, on once all of them are in.
extern bool PageStoreComplete;
extern TeletextPage SharedPageBuffer;

// The first record with that page and subpage, or null.
TeletextPage* FindSubpage(int64_t number, int64_t subpage);
int64_t CountSubpages(int64_t number);
int64_t PageAccessLevel(int64_t number);
// The pages the board counts: the live ones plus each stored number that is not live and is a
// normal page.
int64_t CountPages();
// The page numbers a caller of the level may choose, ascending.
void VisiblePageNumbers(std::vector<int64_t>& list, int64_t level, bool withFunctionPages);
void ClearPageStore();
// Stable sort by page number.
void SortPageStore();

// Fills into with the page; its number of subpages, 0 when there is none (into unchanged), -1
// when the level is below the page's access level (into unchanged).
int64_t LoadPageForDisplay(int64_t number, int64_t subpage, TeletextPage& into, int64_t level);

// Every stored number's records found in one walk of the store, for a caller that loads many
// pages in one step (the lookups above walk the whole store each time). Valid until the store
// next changes.
struct StoredPageRecords {
    std::vector<const TeletextPage*> subpages;  // by subpage index, the first record of each
    int64_t records = 0, accessLevel = 0;       // as CountSubpages and PageAccessLevel find them
};
using PageStoreIndex = std::unordered_map<int64_t, StoredPageRecords>;
PageStoreIndex IndexPageStore();
// LoadPageForDisplay, finding a stored page through the index.
int64_t LoadPageForDisplay(const PageStoreIndex& index, int64_t number, int64_t subpage,
                           TeletextPage& into, int64_t level);
// Rewrites row 0: page number, board name, subpage count, local date and time (now: the local
// seconds to show, as NowSeconds gives them; by default read from the clock).
void WritePageHeader(TeletextPage& page, int64_t number, int64_t subpage, int64_t count,
                     int64_t now = -1);

// Reads every .tti file of the pages folder, the schedule and the feed pages again.
void ReloadPages();
// Reloads when the pages folder or the schedule's rules in force changed.
void CheckPagesFolder();
// The number of pages held, for the statistics.
int64_t TeletextPageCount();

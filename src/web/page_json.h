// The one JSON form in which a teletext subpage leaves the server for a browser: the cells in
// Base64, the links, the national set and, for pages with Level 2.5 data, the colour table,
// row and screen colours, remapping, side panels and every decoded enhancement. It always
// describes SharedPageBuffer, which the two producers here fill just before. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "teletext/page.h"

// The document of one record with "subs" set to the count given.
std::string PageJsonOf(const TeletextPage& page, int64_t subpageCount);
// PageJsonOf (SharedPageBuffer, count).
std::string PageJson(int64_t subpageCount);
// The page loaded for a guest (level 10) into SharedPageBuffer, as page JSON; "" when there is
// no such page or it is closed to guests. An index out of range shows subpage 0.
std::string DisplayPageJson(int64_t page, int64_t subpage);
// A .tti or .ttix file outside the store, as page JSON with the board's own header and no
// links; "" when it holds no subpage. The page store and the response frames are left exactly
// as they were.
std::string TtiFileJson(const std::string& path, int64_t subpage);
// The value of one enhancement-list entry in the page JSON: [row,column,mode,value,flag].
std::string EnhancementJson(const TeletextPage& page, uint32_t entry);

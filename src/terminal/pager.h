// The pager, screen state 11: a gathered list of pipe-code lines shown a screenful at a time
// under a title, paged with keys, then back to the state the caller came from.
// A screen empties pagerLines, calls AddPagerLine for each line and then OpenPager; or, for a
// list too long to gather, gives its length and a filler to OpenPagerOver.
// The page length is never stored: it is rows - 4, at least 5.
#pragma once
#include <string>

#include "core/node.h"

void AddPagerLine(Node& node, const std::string& line);
// Sets the title and return state, starts at the first line and enters state 11.
void OpenPager(Node& node, const std::string& title, int64_t returnState);
// The same for a list of total lines that are not gathered: fill puts the lines of the page
// about to be shown into pagerLines (from its first element), so only a page is read at a time.
void OpenPagerOver(Node& node, const std::string& title, int64_t returnState, int64_t total,
                   void (*fill)(Node& node, int64_t from, int64_t count));
// The show entry of state 11: title bar, the lines of the page, the prompt.
void ShowPagerPage(Node& node);
// The input entry of state 11 (key names).
void HandlePagerKey(Node& node, const std::string& key);
// Lines on one page for the node's screen height.
int64_t PagerPageLength(const Node& node);

// The pager, screen state 11: a gathered list of pipe-code lines shown a screenful at a time
// under a title, paged with keys, then back to the state the caller came from.
// A screen empties pagerLines, calls AddPagerLine for each line and then OpenPager.
// The page length is never stored: it is rows - 4, at least 5.
#pragma once
#include <string>

#include "core/node.h"

void AddPagerLine(Node& node, const std::string& line);
// Sets the title and return state, starts at the first line and enters state 11.
void OpenPager(Node& node, const std::string& title, int64_t returnState);
// The show entry of state 11: title bar, the lines of the page, the prompt.
void ShowPagerPage(Node& node);
// The input entry of state 11 (key names).
void HandlePagerKey(Node& node, const std::string& key);
// Lines on one page for the node's screen height.
int64_t PagerPageLength(const Node& node);

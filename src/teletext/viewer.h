// The teletext page viewer, screen state 14: loads the node's page into the shared buffer,
// draws it as BBC Mode 7 codes, RIPscrip graphics, a sixel picture or ANSI text with a status
// panel beside it, or plain lines, and takes page numbers, fastext, next/previous, subpage,
// reveal, hold, pictures on/off and editor-link keys; and the carousel that turns a page's
// subpages on its own.
// Invariants: the node's page stays within 0x100-0x8FF; typed digits hold at most two digits
// between keys; the shared buffer is read only between a load and the end of the same draw.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "teletext/page.h"

void ShowPageViewer(Node& node);
void PageViewerInput(Node& node, const std::string& input);
// Loads and draws the node's page and subpage; clear empties the screen first.
void ShowCurrentPage(Node& node, bool clear);
// The status panel with its left edge at the column; nothing when the screen is too narrow.
void DrawPageStatus(Node& node, const TeletextPage& page, int64_t count, int64_t column);
// Moves the viewer to a page (0x100-0x8FF, else nothing) and draws it without clearing.
void GoToPage(Node& node, int64_t number);
// The next (step +1) or previous (step -1) page that reads as decimal and the level may see;
// start when there is none.
int64_t NextVisiblePage(int64_t start, int step, int64_t level);
// Moves a page in view to its next subpage when its cycle time has passed.
void CycleSubpages(Node& node);
// The tick at which CycleSubpages next turns or redraws the node's page (INT64_MAX: never), so
// the loop wakes for it.
int64_t CarouselDueMs(const Node& node);

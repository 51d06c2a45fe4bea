// The pager's screen: pages of node.pagerLines by the node's rows, its keys and its prompts.
#include "terminal/pager.h"

#include <algorithm>

#include "core/text.h"
#include "terminal/keys.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

// Shows a long list a page at a time and moves through it by key. The lines are either gathered in
// pagerLines beforehand or fetched per page through pagerFill; a set pagerFill selects the second
// way. Both openers store the title, return state and position before entering the pager state,
// ShowPagerPage draws from pagerPos, and HandlePagerKey moves it or leaves. A 24-row screen gives
// pages of 20 lines, an 8-row one 5.
int64_t PagerPageLength(const Node& node) {
    return std::max<int64_t>(node.rows - 4, 5);
}

void AddPagerLine(Node& node, const std::string& line) {
    node.pagerLines.push_back(line);
}

namespace {
// With a filler, pagerLines holds just the current page, so its size can't serve as the length.
int64_t PagerLength(const Node& node) {
    return node.pagerFill ? node.pagerTotal : static_cast<int64_t>(node.pagerLines.size());
}
}  // namespace

void OpenPager(Node& node, const std::string& title, int64_t returnState) {
    node.pagerTotal = -1;
    // A filler left from an earlier list would otherwise be used instead of the gathered lines.
    node.pagerFill = nullptr;
    node.pagerTitle = title;
    node.pagerReturn = returnState;
    node.pagerPos = 0;
    GoToState(node, kStatePager);
}

void OpenPagerOver(Node& node, const std::string& title, int64_t returnState, int64_t total,
                   void (*fill)(Node& node, int64_t from, int64_t count)) {
    node.pagerLines.clear();
    node.pagerTotal = std::max<int64_t>(total, 0);
    node.pagerFill = fill;
    node.pagerTitle = title;
    node.pagerReturn = returnState;
    node.pagerPos = 0;
    GoToState(node, kStatePager);
}

void ShowPagerPage(Node& node) {
    const int64_t p = PagerPageLength(node);
    const int64_t n = PagerLength(node);
    // A position past the end falls back to the last line: 40 in a list of 30 becomes 29.
    if (n > 0 && node.pagerPos >= n) node.pagerPos = n - 1;
    // A position set by hand below the first line would index before the list.
    if (node.pagerPos < 0) node.pagerPos = 0;
    ShowTitleBar(node, node.pagerTitle);
    if (n == 0) {
        PrintLine(node, "|07  (nothing to show)");
    } else {
        const int64_t end = std::min(node.pagerPos + p, n);
        if (node.pagerFill) {
            // The filler adds from the first element, so the previous page must go first.
            node.pagerLines.clear();
            node.pagerFill(node, node.pagerPos, end - node.pagerPos);
            for (const std::string& line : node.pagerLines) PrintLine(node, line);
        } else {
            for (int64_t i = node.pagerPos; i < end; ++i)
                PrintLine(node, node.pagerLines[static_cast<size_t>(i)]);
        }
    }
    ResetAttributes(node);
    // The same test as in HandlePagerKey, so prompt and Enter agree. With 45 lines and pages of
    // 20, positions 0 and 20 offer more; 40 is done.
    if (node.pagerPos < n - p)
        ShowPrompt(node, "|08[|15Enter|08] more  [|15B|08]ack  [|15Q|08]uit |07", kStatePager);
    else
        ShowPrompt(node, "|08[|15Enter|08] done  [|15B|08]ack |07", kStatePager);
}

void HandlePagerKey(Node& node, const std::string& rawKey) {
    const std::string key = UpperAscii(rawKey);
    const int64_t p = PagerPageLength(node);
    const int64_t n = PagerLength(node);
    if (KeyIsOneOf(key, {"ENTER", " ", "N", "DOWN", "PGDN"})) {
        if (node.pagerPos < n - p) {
            node.pagerPos += p;
            ShowPagerPage(node);
        } else {
            GoToState(node, node.pagerReturn);
        }
    } else if (KeyIsOneOf(key, {"B", "UP", "PGUP"})) {
        // Stops at the first line: with pages of 20, position 25 goes to 5, then to 0.
        node.pagerPos = node.pagerPos > p ? node.pagerPos - p : 0;
        ShowPagerPage(node);
    } else if (KeyIsOneOf(key, {"Q", "ESC"})) {
        GoToState(node, node.pagerReturn);
    }
}

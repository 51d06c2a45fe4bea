// Minimal stand-in of the pager's list calls until the real pager lands: lines are kept and
// the node goes to the pager state.
#include "terminal/pager.h"

void AddPagerLine(Node& node, const std::string& line) {
    node.pagerLines.push_back(line);
}

void OpenPager(Node& node, const std::string& title, int64_t returnState) {
    node.pagerTitle = title;
    node.pagerReturn = returnState;
    node.pagerPos = 0;
    GoToState(node, kPagerState);
}

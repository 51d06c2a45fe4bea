// The live-page builder's frame: a cleared record with cycle 10 for every live number.
#include "teletext/live_pages.h"

int64_t LiveSubpageCount(int64_t) {
    return 1;
}

void BuildLivePage(int64_t number, int64_t subpage, TeletextPage& into) {
    ClearPage(into, number, subpage);
    into.fastext.fill(0);
    into.links.fill(0);
    into.accessLevel = 0;
    into.pageFunction = 0;
    into.drcsPage = into.gdrcsPage = into.popPage = into.gpopPage = 0;
    into.sourceFile.clear();
    into.description.clear();
    into.cycleSeconds = 10;
}

// The feed pages' list and numbers, and the steps that add and drop them.
#include "authoring/feed_pages.h"

#include <algorithm>
#include <string>

#include "core/page_number.h"
#include "core/text.h"
#include "teletext/page_reload.h"
#include "teletext/page_store.h"

std::vector<TeletextPage> FeedPageList;
std::set<int64_t> FeedPageNumbers;

namespace {

void DropFeedNumber(int64_t number) {
    if (FeedPageNumbers.erase(number) == 0) return;
    std::erase_if(PageStore, [number](const TeletextPage& p) { return p.page == number; });
    std::erase_if(FeedPageList, [number](const TeletextPage& p) { return p.page == number; });
}

}  // namespace

int64_t PageNumberPlus(int64_t page, int64_t n) {
    const std::string text = PageNumberText(static_cast<int>(page));
    int64_t decimal = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        decimal = decimal * 10 + (c - '0');
    }
    return ParsePageNumber(std::to_string(decimal + n));
}

bool FeedMayUsePage(int64_t page) {
    return FeedPageNumbers.count(page) > 0 || CountSubpages(page) == 0;
}

void DropFeedPages(int64_t page, int64_t count) {
    // The feed's own page first, by its number: a page with a hex letter has no decimal
    // neighbours, but its headlines must still be replaced rather than piled up.
    DropFeedNumber(page);
    for (int64_t i = 1; i <= count; ++i) {
        const int64_t p = PageNumberPlus(page, i);
        if (p >= 0) DropFeedNumber(p);
    }
}

void AddFeedPage(const TeletextPage& made) {
    // Two feeds on one number take turns: the newer build replaces what stands there.
    DropFeedNumber(made.page);
    PageStore.emplace_back();
    CopyLiveEntryToPage(made, PageStore.back());
    FeedPageList.emplace_back();
    CopyLiveEntryToPage(made, FeedPageList.back());
    FeedPageNumbers.insert(made.page);
}

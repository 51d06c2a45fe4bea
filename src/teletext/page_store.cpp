// The page store's lookups and counts, loading a page for display and its header row.
#include "teletext/page_store.h"

#include <algorithm>
#include <cstdio>

#include "core/page_number.h"
#include "core/settings.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "teletext/live_pages.h"

std::vector<TeletextPage> PageStore;
std::map<int64_t, ResponseFrame> ResponseFrames;
bool PageStoreComplete = false;
TeletextPage SharedPageBuffer;

TeletextPage* FindSubpage(int64_t number, int64_t subpage) {
    for (TeletextPage& p : PageStore)
        if (p.page == number && p.subpage == subpage) return &p;
    return nullptr;
}

int64_t CountSubpages(int64_t number) {
    int64_t n = 0;
    for (const TeletextPage& p : PageStore)
        if (p.page == number) ++n;
    return n;
}

int64_t PageAccessLevel(int64_t number) {
    for (const TeletextPage& p : PageStore)
        if (p.page == number) return p.accessLevel;
    return 0;
}

int64_t CountPages() {
    int64_t count = static_cast<int64_t>(LivePageTable.size());
    int64_t previous = -1;
    for (const TeletextPage& p : PageStore) {
        if (p.page != previous && !IsLivePage(p.page) && p.pageFunction == 0) ++count;
        previous = p.page;
    }
    return count;
}

int64_t TeletextPageCount() {
    return CountPages();
}

void VisiblePageNumbers(std::vector<int64_t>& list, int64_t level, bool withFunctionPages) {
    list.clear();
    int64_t lastAdded = -1;
    for (const TeletextPage& p : PageStore) {
        if (p.page == lastAdded || p.accessLevel > level) continue;
        if (p.pageFunction != 0 && !withFunctionPages) continue;
        list.push_back(p.page);
        lastAdded = p.page;
    }
    for (const LivePage& live : LivePageTable)
        if (CountSubpages(live.page) == 0) list.push_back(live.page);
    std::sort(list.begin(), list.end());
}

void ClearPageStore() {
    ResponseFrames.clear();
    PageStore.clear();
}

void SortPageStore() {
    std::stable_sort(PageStore.begin(), PageStore.end(),
                     [](const TeletextPage& a, const TeletextPage& b) { return a.page < b.page; });
}

namespace {

// A record of the store (subpage of count) into the buffer, with its header row.
void ShowStoredSubpage(const TeletextPage& rec, int64_t subpage, int64_t count,
                       TeletextPage& into) {
    ClearPage(into, rec.page, subpage);
    if (rec.cells.size() == into.cells.size()) into.cells = rec.cells;
    into.description = rec.description;
    into.cycleSeconds = rec.cycleSeconds;
    into.sourceFile = rec.sourceFile;
    into.accessLevel = rec.accessLevel;
    into.fastext = rec.fastext;
    into.links = rec.links;
    CopyPageAttributes(rec, into);
    WritePageHeader(into, rec.page, subpage, count);
}

}  // namespace

int64_t LoadPageForDisplay(int64_t number, int64_t subpage, TeletextPage& into, int64_t level) {
    const bool live = IsLivePage(number);
    if (!live && level < PageAccessLevel(number)) return -1;
    int64_t count = 0;
    if (live) {
        count = LiveSubpageCount(number);
        if (subpage < 0 || subpage >= count) subpage = 0;
        BuildLivePage(number, subpage, into);
    } else {
        count = CountSubpages(number);
        if (count == 0) return 0;
        if (subpage < 0 || subpage >= count) subpage = 0;
        const TeletextPage* rec = FindSubpage(number, subpage);
        if (rec == nullptr) return 0;
        ShowStoredSubpage(*rec, subpage, count, into);
        return count;
    }
    WritePageHeader(into, number, subpage, count);
    return count;
}

PageStoreIndex IndexPageStore() {
    PageStoreIndex index;
    for (const TeletextPage& rec : PageStore) {
        StoredPageRecords& page = index[rec.page];
        if (page.records++ == 0) page.accessLevel = rec.accessLevel;
        if (rec.subpage < 0 || rec.subpage >= static_cast<int64_t>(PageStore.size())) continue;
        const size_t i = static_cast<size_t>(rec.subpage);
        if (page.subpages.size() <= i) page.subpages.resize(i + 1, nullptr);
        if (page.subpages[i] == nullptr) page.subpages[i] = &rec;
    }
    return index;
}

int64_t LoadPageForDisplay(const PageStoreIndex& index, int64_t number, int64_t subpage,
                           TeletextPage& into, int64_t level) {
    const auto found = index.find(number);
    if (found == index.end() || IsLivePage(number))
        return LoadPageForDisplay(number, subpage, into, level);
    const StoredPageRecords& s = found->second;
    if (level < s.accessLevel) return -1;
    if (subpage < 0 || subpage >= s.records) subpage = 0;
    const size_t i = static_cast<size_t>(subpage);
    if (i >= s.subpages.size() || s.subpages[i] == nullptr) return 0;
    ShowStoredSubpage(*s.subpages[i], subpage, s.records, into);
    return s.records;
}

void WritePageHeader(TeletextPage& page, int64_t number, int64_t subpage, int64_t count) {
    ClearRow(page, 0);
    SetCell(page, 0, 0, 0x07);
    WriteTextToPage(page, 0, 1, "P" + PageNumberText(static_cast<int>(number)));
    SetCell(page, 0, 5, 0x03);
    const std::string name = FirstChars(BoardSettings.name, 12);
    const int64_t length = static_cast<int64_t>(DecodeUtf8(name).size());
    WriteTextToPage(page, 0, 6, name);
    if (count > 1) {
        SetCell(page, 0, 7 + length, 0x06);
        WriteTextToPage(page, 0, 8 + length,
                        std::to_string(subpage + 1) + "/" + std::to_string(count));
    }
    const LocalTime t = SplitLocalSeconds(NowSeconds());
    static const char kDays[] = "SunMonTueWedThuFriSat";
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char date[16], clock[8];
    std::snprintf(date, sizeof date, "%.3s %02d %.3s", kDays + t.weekday * 3, t.day,
                  kMonths + (t.month - 1) * 3);
    std::snprintf(clock, sizeof clock, "%02d:%02d", t.hour, t.minute);
    SetCell(page, 0, 22, 0x07);
    WriteTextToPage(page, 0, 23, date);
    SetCell(page, 0, 33, 0x03);
    WriteTextToPage(page, 0, 34, clock);
}

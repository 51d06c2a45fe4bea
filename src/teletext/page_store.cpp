// The page store's lookups and counts, loading a page for display and its header row.
#include "teletext/page_store.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/page_number.h"
#include "core/settings.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "teletext/charsets.h"
#include "teletext/live_pages.h"

// Holds the stored pages and turns a requested number and subpage into a buffer ready to show.
// LoadPageForDisplay checks access, settles the subpage and either has a live page built or copies
// a stored record; WritePageHeader then writes row 0 over the result. The plain lookups scan the
// vector, while IndexPageStore gathers the same facts in one pass for callers that load many
// pages. SortPageStore puts records of one number side by side, which the counting and listing
// functions depend on.
std::vector<TeletextPage> PageStore;
std::map<int64_t, ResponseFrame> ResponseFrames;
bool PageStoreComplete = false;
TeletextPage SharedPageBuffer;

// If a subpage is stored twice, the first record wins. The pointer holds only until PageStore is
// next changed.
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

// The first record's level stands for the whole page. A missing page gives 0, so
// LoadPageForDisplay at level 0 or above reports it as not found instead of refused.
int64_t PageAccessLevel(int64_t number) {
    for (const TeletextPage& p : PageStore)
        if (p.page == number) return p.accessLevel;
    return 0;
}

int64_t CountPages() {
    int64_t count = static_cast<int64_t>(LivePageTable.size());
    int64_t previous = -1;
    for (const TeletextPage& p : PageStore) {
        // Live numbers were counted at the start, so their stored records add nothing. Comparing
        // with the previous record works because the store is sorted: 0x200, 0x200, 0x201 count as
        // two.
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
    // A live number with stored records is left to the loop above, which keeps it from being
    // listed twice.
    for (const LivePage& live : LivePageTable)
        if (CountSubpages(live.page) == 0) list.push_back(live.page);
    std::sort(list.begin(), list.end());
}

void ClearPageStore() {
    ResponseFrames.clear();
    PageStore.clear();
}

void SortPageStore() {
    // The sort must be stable: the first record of a number decides its access level, and equal
    // numbers keep their order.
    std::stable_sort(PageStore.begin(), PageStore.end(),
                     [](const TeletextPage& a, const TeletextPage& b) { return a.page < b.page; });
}

namespace {

// A record of the store (subpage of count) into the buffer, with its header row.
void ShowStoredSubpage(const TeletextPage& rec, int64_t subpage, int64_t count,
                       TeletextPage& into) {
    // Clearing comes first because the buffer may still hold another page. The header comes last,
    // as the copied cells would otherwise cover row 0.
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

// Returns -1 when the level is too low, 0 when there is no stored record to show, and otherwise
// the subpage count. Both refusals for stored pages leave the buffer as it was.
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
        // Subpages count from 0, so asking for 3 of 3 falls back to the first.
        if (subpage < 0 || subpage >= count) subpage = 0;
        const TeletextPage* rec = FindSubpage(number, subpage);
        // The count is of records, not of numbers in use: a page stored with subpages 1 and 2
        // alone has no subpage 0 to find.
        if (rec == nullptr) return 0;
        ShowStoredSubpage(*rec, subpage, count, into);
        return count;
    }
    WritePageHeader(into, number, subpage, count);
    return count;
}

// The index points into PageStore, so it must be built again after the store is reloaded, sorted
// or added to.
PageStoreIndex IndexPageStore() {
    PageStoreIndex index;
    for (const TeletextPage& rec : PageStore) {
        StoredPageRecords& page = index[rec.page];
        if (page.records++ == 0) page.accessLevel = rec.accessLevel;
        // Bounds the resize below against a huge subpage number. Nothing reachable is lost: a
        // request at or above the page's record count falls back to 0, and that count never
        // exceeds the store's size.
        if (rec.subpage < 0 || rec.subpage >= static_cast<int64_t>(PageStore.size())) continue;
        const size_t i = static_cast<size_t>(rec.subpage);
        if (page.subpages.size() <= i) page.subpages.resize(i + 1, nullptr);
        // Keeps the first of duplicate subpages, as FindSubpage does.
        if (page.subpages[i] == nullptr) page.subpages[i] = &rec;
    }
    return index;
}

int64_t LoadPageForDisplay(const PageStoreIndex& index, int64_t number, int64_t subpage,
                           TeletextPage& into, int64_t level) {
    const auto found = index.find(number);
    // Live pages have to be built by the scanning version, which also handles numbers without a
    // stored record.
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

namespace {

// The header's board name (its first 12 characters) and its date and time as cell codes, made
// again only when the name or the second changes: every loaded subpage has a header, and a full
// inserter run loads thousands.
struct HeaderParts {
    std::string name;
    std::vector<int> nameCodes;
    int64_t second = -1;
    std::string date, clock;  // as cell codes
};

// The text's characters as cell codes.
std::string TeletextCodes(std::string_view ascii) {
    std::string codes;
    for (char c : ascii)
        codes += static_cast<char>(CharToTeletext(static_cast<unsigned char>(c), 0));
    return codes;
}

const HeaderParts& CurrentHeaderParts(int64_t now) {
    static HeaderParts parts;
    static bool named = false;
    if (!named || parts.name != BoardSettings.name) {
        named = true;
        parts.name = BoardSettings.name;
        parts.nameCodes.clear();
        for (char32_t c : DecodeUtf8(FirstChars(parts.name, 12)))
            parts.nameCodes.push_back(CharToTeletext(c, 0));
    }
    // The caller gets a reference to the static parts, so a later call with another second changes
    // what it sees.
    if (now != parts.second) {
        parts.second = now;
        const LocalTime t = SplitLocalSeconds(now);
        static const char kDays[] = "SunMonTueWedThuFriSat";
        static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
        char date[16], clock[8];
        // Names are cut from the packed strings three letters at a time: month 3 starts at offset
        // 6, "Mar". The date is ten characters, such as "Tue 05 Mar".
        std::snprintf(date, sizeof date, "%.3s %02d %.3s", kDays + t.weekday * 3, t.day,
                      kMonths + (t.month - 1) * 3);
        std::snprintf(clock, sizeof clock, "%02d:%02d", t.hour, t.minute);
        parts.date = TeletextCodes(date);
        parts.clock = TeletextCodes(clock);
    }
    return parts;
}

}  // namespace

void WritePageHeader(TeletextPage& page, int64_t number, int64_t subpage, int64_t count,
                     int64_t now) {
    // A negative time means the current one.
    const HeaderParts& parts = CurrentHeaderParts(now >= 0 ? now : NowSeconds());
    // The row is made aside and put in once; later writes cover earlier ones as they would cell
    // by cell.
    char row[kPageColumns];
    std::memset(row, 0x20, sizeof row);
    auto put = [&row](int64_t column, int code) {
        if (column >= 0 && column < kPageColumns) row[column] = static_cast<char>(code & 0x7F);
    };
    // Cell codes from column on, as far as the row goes. Letters, digits and "/" are their own
    // codes, so the page number and the subpage count need no conversion.
    auto codes = [&put](int64_t column, std::string_view text) {
        for (char c : text) {
            if (column > kPageColumns - 1) break;
            put(column++, static_cast<unsigned char>(c));
        }
    };
    put(0, 0x07);
    put(1, 'P');
    codes(2, PageNumberText(static_cast<int>(number)));
    put(5, 0x03);
    const int64_t length = static_cast<int64_t>(parts.nameCodes.size());
    for (int64_t i = 0; i < length && 6 + i < kPageColumns; ++i)
        put(6 + i, parts.nameCodes[static_cast<size_t>(i)]);
    // A name of 5 characters puts the colour code in column 12 and the count from 13; subpage 1 of
    // 3 reads "2/3".
    if (count > 1) {
        put(7 + length, 0x06);
        char counted[48];
        // Twenty characters hold any 64-bit number with its sign, so both numbers and the slash
        // fit in 48.
        char* end = std::to_chars(counted, counted + 20, subpage + 1).ptr;
        *end++ = '/';
        end = std::to_chars(end, counted + sizeof counted, count).ptr;
        codes(8 + length, std::string_view(counted, static_cast<size_t>(end - counted)));
    }
    // The right side has fixed columns whatever the name's length: date in 23 to 32, colour code
    // in 33, clock in 34 to 38.
    put(22, 0x07);
    codes(23, parts.date);
    put(33, 0x03);
    codes(34, parts.clock);
    // The grid must exist before the copy, or memcpy would write past the end of an empty string.
    if (page.cells.size() != static_cast<size_t>(kPageCells)) page.cells.assign(kPageCells, ' ');
    std::memcpy(page.cells.data(), row, sizeof row);
}

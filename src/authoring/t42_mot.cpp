// The magazine organisation table (page mFE) of one magazine: which of its pages use which
// object (POP, GPOP) and DRCS pages, sent only for magazines whose pages link any.
#include <algorithm>

#include "authoring/t42.h"
#include "teletext/page_store.h"

namespace {

// Writes a magazine's organisation table from the links its pages hold. CollectTables runs Note
// over the magazine's stored pages, which fills one code per page and the lists of linked pages
// those codes point into; WriteTables then sends a header, the codes in rows 1-14 and the lists in
// rows 19-24. The two WriteMagazineTable forms differ only in how they look up a page. A list
// stops at seven entries because a code has three bits for the list number, beside an 8 for the
// global link.
constexpr size_t kListMax = 7;

// objects and drcs are indexed by the last two hex digits of the page number, and 0 there means no
// link. There is one gpop and one gdrcs for the whole magazine, so the last page noted decides
// them.
struct MotTables {
    std::array<int, 256> objects{}, drcs{};
    std::vector<int64_t> pops, drcsPages;
    int64_t gpop = 0, gdrcs = 0;
    bool needed = false;
};

// The link's number (1-7) in the list, adding it while there is room; 0 when there is none.
int ListNumber(std::vector<int64_t>& list, int64_t link) {
    auto it = std::find(list.begin(), list.end(), link);
    if (it != list.end()) return static_cast<int>(it - list.begin()) + 1;
    if (list.size() >= kListMax) return 0;
    list.push_back(link);
    return static_cast<int>(list.size());
}

// Page 123 with a global object page and the second POP page in the list gets 8 + 2 = 10 in
// objects[0x23]. The parts are added, not merged, so a page number may appear only once in the
// caller's list.
void Note(MotTables& t, const TeletextPage& page) {
    const size_t k = static_cast<size_t>(page.page & 0xFF);
    if (page.gpopPage != 0) {
        t.gpop = page.gpopPage;
        t.objects[k] += 8;
    }
    if (page.gdrcsPage != 0) {
        t.gdrcs = page.gdrcsPage;
        t.drcs[k] += 8;
    }
    if (page.popPage != 0) t.objects[k] += ListNumber(t.pops, page.popPage);
    if (page.drcsPage != 0) t.drcs[k] += ListNumber(t.drcsPages, page.drcsPage);
    t.needed = t.needed || page.gpopPage != 0 || page.gdrcsPage != 0 || page.popPage != 0 ||
               page.drcsPage != 0;
}

// Past the end it gives 0, which MotLinkBytes codes as an unused link, so unused places need no
// special case.
int64_t Listed(const std::vector<int64_t>& list, size_t i) {
    return i < list.size() ? list[i] : 0;
}

// A k outside 0-255 writes two coded zeros, which fills the places in a row that stand for no
// page.
void PutPagePair(T42Packet& p, int at, const MotTables& t, int k) {
    const bool real = k >= 0 && k <= 255;
    p[static_cast<size_t>(at)] = Hamming84(real ? t.objects[static_cast<size_t>(k)] & 15 : 0);
    p[static_cast<size_t>(at) + 1] = Hamming84(real ? t.drcs[static_cast<size_t>(k)] & 15 : 0);
}

}  // namespace

// Page 1F0 gives the nibbles 1, 15, 0 and then 1 for a link in use. Page 0 gives the table's own
// magazine, 15, 15 and then 0.
void MotLinkBytes(T42Packet& packet, int position, int64_t page, bool longForm, int magazine) {
    int mag = magazine & 7, tens = 15, units = 15;
    if (page != 0) {
        mag = PageMagazine(page);
        tens = static_cast<int>((page >> 4) & 15);
        units = static_cast<int>(page & 15);
    }
    size_t at = static_cast<size_t>(position);
    packet[at++] = Hamming84(mag);
    packet[at++] = Hamming84(tens);
    packet[at++] = Hamming84(units);
    packet[at++] = Hamming84(tens == 15 && units == 15 ? 0 : 1);
    if (longForm)
        for (int i = 0; i < 6; ++i) packet[at++] = Hamming84(0);
}

namespace {

// The links are what a load would copy from the stored subpage 0; a live page the store does
// not replace has none, so nothing is built just to look. find: a page's subpage 0 or null.
template <typename Find>
MotTables CollectTables(int m, const std::vector<int64_t>& pages, Find find) {
    MotTables t;
    for (int64_t number : pages) {
        // Page FE is the table itself, so it is skipped along with pages of other magazines.
        if (PageMagazine(number) != m || (number & 0xFF) == 0xFE) continue;
        const TeletextPage* record = find(number);
        if (record != nullptr) Note(t, *record);
    }
    return t;
}

bool WriteTables(std::string& stream, int m, const MotTables& t) {
    if (!t.needed) return false;

    T42Packet p{};
    PacketAddress(p, m, 0);
    // Units 14 and tens 15 name page FE. The 8 stands in the same nibble as the one
    // WriteSubpagePackets adds in its header.
    const int header[8] = {14, 15, 0, 8, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) p[2 + static_cast<size_t>(i)] = Hamming84(header[i]);
    // A space has a single bit set, so 0x20 already has odd parity and needs no coding.
    for (size_t i = 10; i < 42; ++i) p[i] = 0x20;
    WritePacket(stream, p);

    // These rows cover the pages whose last digit is 0-9, two groups of ten to a row. Row 2, place
    // 13 is 32 + 16 + 3 = 51, page 33 in hex.
    for (int r = 1; r <= 8; ++r) {
        p = {};
        PacketAddress(p, m, r);
        for (int c = 0; c < 20; ++c)
            PutPagePair(p, 2 + 2 * c, t, 32 * (r - 1) + 16 * (c / 10) + c % 10);
        WritePacket(stream, p);
    }
    // These rows cover last digits A-F, three groups of six to a row with two fillers after them.
    // Row 9, place 7 is 16 + 10 + 1 = 27, page 1B. In row 14 only the first six places, 250-255,
    // are real pages.
    for (int r = 9; r <= 14; ++r) {
        p = {};
        PacketAddress(p, m, r);
        for (int c = 0; c < 20; ++c)
            PutPagePair(p, 2 + 2 * c, t, c >= 18 ? -1 : 48 * (r - 9) + 16 * (c / 6) + 10 + c % 6);
        WritePacket(stream, p);
    }
    // The three kinds of link row go out twice, as rows 19-21 and again as 22-24. The POP list is
    // split over two kinds, entries 1-3 beside the global link and 4-7 in the next row.
    for (int r = 19; r <= 24; ++r) {
        p = {};
        PacketAddress(p, m, r);
        const int kind = (r - 19) % 3;
        if (kind == 0) {
            MotLinkBytes(p, 2, t.gpop, true, m);
            for (size_t i = 0; i < 3; ++i)
                MotLinkBytes(p, 12 + 10 * static_cast<int>(i), Listed(t.pops, i), true, m);
        } else if (kind == 1) {
            for (size_t i = 0; i < 4; ++i)
                MotLinkBytes(p, 2 + 10 * static_cast<int>(i), Listed(t.pops, 3 + i), true, m);
        } else {
            MotLinkBytes(p, 2, t.gdrcs, false, m);
            for (size_t i = 0; i < 7; ++i)
                MotLinkBytes(p, 6 + 4 * static_cast<int>(i), Listed(t.drcsPages, i), false, m);
            // The eight short links end at byte 33. The rest needs the code word of 0, which is
            // 0x15 and not a zero byte.
            for (size_t i = 34; i < 42; ++i) p[i] = Hamming84(0);
        }
        WritePacket(stream, p);
    }
    return true;
}

}  // namespace

bool WriteMagazineTable(std::string& stream, int magazine, const std::vector<int64_t>& pages) {
    const int m = magazine & 7;
    return WriteTables(stream, m, CollectTables(m, pages, [](int64_t number) {
                           return static_cast<const TeletextPage*>(FindSubpage(number, 0));
                       }));
}

bool WriteMagazineTable(std::string& stream, int magazine, const std::vector<int64_t>& pages,
                        const PageStoreIndex& index) {
    const int m = magazine & 7;
    // Null stands for a page with no entry or no stored subpages, and CollectTables passes over
    // it.
    return WriteTables(stream, m, CollectTables(m, pages, [&index](int64_t number) {
                           const auto found = index.find(number);
                           return found == index.end() || found->second.subpages.empty()
                                      ? nullptr
                                      : found->second.subpages[0];
                       }));
}

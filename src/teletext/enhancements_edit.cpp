// The page editors' one enhancement edit: decodes the page's triplets into positioned entries,
// changes one cell or row colour, sorts the entries canonically and writes them again with fresh
// positioning, object definitions kept as the untouched tail (local invocations follow their
// definitions to the new slots).
#include <algorithm>
#include <map>
#include <vector>

#include "teletext/enhancements.h"

namespace {

// Works on a sorted copy of the page's position-to-triplet map. Column enhancements and object
// invocations become entries that carry their own row and column, so one can be added or removed
// without minding the positioning triplets around it. Those are dropped on decoding and generated
// again after the sort. The page is not written until the new list is known to fit, and the effect
// list is then rebuilt from it.
struct Entry {
    int row = 0, column = 0;
    EnhancementTriplet triplet = 0;
    int64_t modifier = -1;  // a pending origin modifier triplet, or -1
    int sequence = 0;
};

// Addresses below 40 are columns, where the same mode numbers mean character enhancements, so the
// address has to be tested as well as the mode.
bool IsInvocation(EnhancementTriplet t) {
    const uint32_t mode = TripletMode(t);
    return TripletAddress(t) >= 40 && mode >= 0x11 && mode <= 0x13;
}

bool IsLocalInvocation(EnhancementTriplet t) {
    return IsInvocation(t) && (TripletAddress(t) >> 3 & 3) == 1;
}

// The slot is a group of 13 triplets times 13 plus an offset, the group's high bit sitting in the
// address. Address 41 with data 0x25 gives group 8 + 2 = 10 and offset 5, so slot 135.
uint32_t LocalTarget(EnhancementTriplet t) {
    const uint32_t data = TripletData(t);
    return ((TripletAddress(t) & 1) << 3 | (data >> 4 & 7)) * 13 + (data & 15);
}

// Row 0 would also give 40, the address of row 24, so both callers branch off row 0 first and use
// address 63 with mode 0x07.
uint32_t RowAddress(int row) {
    return row == 24 ? 40 : static_cast<uint32_t>(row) + 40;
}

}  // namespace

bool SetEnhancementAt(TeletextPage& page, int row, int column, int code, int data) {
    if (row < 0 || row > 24 || column < -1 || column > 39) return false;
    if (column >= 0 && (code < 0x20 || code > 0x44 || code == 0x40)) return false;
    std::map<uint32_t, EnhancementTriplet> slots;
    // The map puts the triplets in position order whatever their order in the page; of two at one
    // position the later one wins.
    for (uint32_t t : page.triplets)
        if ((t >> 18) < kPageTripletSlots) slots[t >> 18] = t & 0x3FFFF;

    // 1. Decode.
    std::vector<Entry> entries;
    std::vector<std::pair<uint32_t, EnhancementTriplet>> tail;  // old position, triplet
    int r = 0, c = 0;
    int64_t modifier = -1;
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        const EnhancementTriplet t = it->second;
        const uint32_t address = TripletAddress(t), mode = TripletMode(t), value = TripletData(t);
        if (address < 40) {
            entries.push_back({r, static_cast<int>(address), t, -1, 0});
            c = static_cast<int>(address);
            continue;
        }
        // From the first object definition or terminator on, triplets are kept verbatim with their
        // old positions. The inner loop leaves the iterator at the end, so the break is needed
        // before the outer loop steps it again.
        if ((mode >= 0x15 && mode <= 0x17) || mode == 0x1F) {
            for (; it != slots.end(); ++it) tail.emplace_back(it->first, it->second);
            break;
        }
        r = address == 40 ? 24 : static_cast<int>(address) - 40;
        // Row and column -1 belong to no cell, so this entry sorts ahead of all rows and no edit
        // can match it.
        if (mode == 0x00) {
            entries.push_back({-1, -1, t, -1, 0});
        } else if (mode == 0x01) {
            entries.push_back({r, -1, t, -1, 0});
            c = 0;
        } else if (mode == 0x04) {
            c = value > 39 ? 0 : static_cast<int>(value);
        } else if (mode == 0x07) {
            entries.push_back({0, -1, t, -1, 0});
            r = 0;
            c = 8;
        } else if (mode == 0x10) {
            // Held back until the next invocation, so that the pair stays together through the
            // sort.
            modifier = t;
        } else if (mode >= 0x11 && mode <= 0x13) {
            entries.push_back({r, c, t, modifier, 0});
            modifier = -1;
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) entries[i].sequence = static_cast<int>(i);

    // 2. Edit.
    if (column == -1) {
        std::erase_if(entries, [&](const Entry& e) { return e.column == -1 && e.row == row; });
        if (data >= 0) {
            const uint32_t colour = static_cast<uint32_t>(data) & 0x1F;
            const EnhancementTriplet t = row == 0 ? PackTriplet(63, 0x07, colour)
                                                  : PackTriplet(RowAddress(row), 0x01, colour);
            // Sequence -1 puts the row colour at the very start of its row's entries.
            entries.push_back({row, -1, t, -1, -1});
        }
    } else {
        const int cls = code >= 0x40 ? code - 0x40 : EnhancementClass(code);
        // The address test spares object invocations standing at the same cell.
        std::erase_if(entries, [&](const Entry& e) {
            return e.row == row && e.column == column && TripletAddress(e.triplet) < 40 &&
                   EnhancementClass(static_cast<int>(TripletMode(e.triplet)) + 0x20) == cls;
        });
        if (code < 0x40)
            entries.push_back(
                {row, column,
                 PackTriplet(static_cast<uint32_t>(column), static_cast<uint32_t>(code),
                             static_cast<uint32_t>(data) & 0x7F),
                 -1, static_cast<int>(slots.size()) + 1});
    }

    // 3. Canonical order.
    auto key = [](const Entry& e) {
        // Row, column and sequence share one number without overlap, as there are at most 208
        // slots and columns end at 39. Row 5, column 10, sequence 3 gives 600000 + 11000 + 4 =
        // 611004.
        return (e.row + 1) * 100000 + (e.column + 1) * 1000 + e.sequence + 1;
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return key(a) < key(b); });

    // 4. Re-encode.
    std::vector<EnhancementTriplet> head;
    int last = -2, active = 0;
    for (const Entry& e : entries) {
        if (e.column == -1) {
            head.push_back(e.triplet);
            if (e.row >= 0) {
                last = e.row;
                active = e.row == 0 ? 8 : 0;
            }
            continue;
        }
        // A column triplet names its column in its address and needs just the right row; an
        // invocation takes the active position, so a differing column also calls for new
        // positioning.
        const bool invocation = IsInvocation(e.triplet);
        if (e.row != last || (invocation && e.column != active)) {
            if (e.row == 0)
                head.push_back(
                    PackTriplet(63, 0x07, static_cast<uint32_t>(page.rowColours[0]) & 0x7F));
            else
                head.push_back(PackTriplet(RowAddress(e.row), 0x04,
                                           invocation ? static_cast<uint32_t>(e.column) : 0));
            last = e.row;
        }
        if (invocation && e.modifier >= 0)
            head.push_back(static_cast<EnhancementTriplet>(e.modifier));
        head.push_back(e.triplet);
        active = e.column;
    }

    // 5. Positions, and local invocations pointed at their definitions' new slots.
    if (head.size() + tail.size() > kPageTripletSlots) return false;
    std::map<uint32_t, uint32_t> moved;
    for (size_t i = 0; i < tail.size(); ++i)
        moved[tail[i].first] = static_cast<uint32_t>(head.size() + i);
    std::vector<EnhancementTriplet> all = head;
    for (const auto& [old, t] : tail) all.push_back(t);
    // The tail is included because a definition may itself invoke a local object. An invocation
    // whose target is not in the tail keeps its old address.
    for (EnhancementTriplet& t : all) {
        if (!IsLocalInvocation(t)) continue;
        auto it = moved.find(LocalTarget(t));
        if (it == moved.end()) continue;
        // The reverse of LocalTarget: slots from 104 (8 x 13) need the high group bit, so 135
        // becomes bit 1, group 2, offset 5.
        const uint32_t n = it->second;
        const uint32_t address = (TripletAddress(t) & ~1u) | (n >= 104 ? 1u : 0u);
        t = PackTriplet(address, TripletMode(t), ((n / 13) & 7) << 4 | n % 13);
    }
    page.triplets.clear();
    for (size_t i = 0; i < all.size(); ++i)
        page.triplets.push_back(static_cast<uint32_t>(i) << 18 | (all[i] & 0x3FFFF));
    ResetRowColours(page);
    ApplyEnhancements(page);
    // Set after the rebuild, so the flag holds even when the edit leaves no effects.
    page.level25 = 1;
    page.enhancementLinesStale = 1;
    return true;
}

// The Level 2.5 interpreter and the canonical re-encoding of a page's triplets after one edit.
// Interpretation walks slots by position; objects only ever invoke objects of a later type and
// nest at most four deep, and a work budget caps what one ApplyEnhancements may spend on object
// pages read again and again.
#include "teletext/enhancements.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "teletext/page_store.h"

namespace {

// Slots walked and object-page slots read by one ApplyEnhancements; far above a real page's need.
constexpr int64_t kWorkBudget = 4'000'000;
// Rebuilds a page's effects from its packed triplets. ApplyEnhancements spreads them into slots
// and starts InterpretTriplets, which tracks an active position: addresses below 40 are columns
// and mostly add effects, while those from 40 up move the row, colour rows or call objects. Object
// calls return to InterpretTriplets through InvokeLocalObject or InvokePageObject, with a new
// origin, type and depth. They all draw on this one shared counter, which ApplyEnhancements
// refills at its start, so two runs must not overlap.
int64_t workLeft = kWorkBudget;

// Charges before testing, so a budget once overdrawn stays spent until it is refilled, and every
// nested walk stops at its next slot.
bool BudgetSpent(int64_t cost) {
    workLeft -= cost;
    return workLeft < 0;
}

bool EffectsFull(const TeletextPage& page) {
    return page.enhancements.size() >= kMaxEnhancementEffects;
}

// Colours from the given row to the bottom. A negative row starts at 0, and one past the end
// changes nothing.
void SetRowColourFrom(TeletextPage& page, int first, int colour) {
    for (int r = std::max(first, 0); r < kPageRows; ++r)
        page.rowColours[static_cast<size_t>(r)] = colour;
}

void InvokeLocalObject(TeletextPage& page, std::span<const EnhancementTriplet> triplets,
                       std::span<const uint8_t> present, uint32_t address, uint32_t mode,
                       uint32_t data, int row, int column, int type, int depth) {
    const uint32_t index = data & 15;
    // Address bit 0 and data bits 4-6 give a group of 13 slots, and the low four data bits the
    // slot within it. Address 41 with data 0x25 gives group 10, index 5, so slot 135. Index 13 to
    // 15 names no slot and is refused.
    const uint32_t position = ((address & 1) << 3 | (data >> 4 & 7)) * 13 + index;
    if (position >= kPageTripletSlots || index > 12 || position >= triplets.size() ||
        !present[position])
        return;
    const EnhancementTriplet def = triplets[position];
    // A definition's mode is the invoking mode plus 4, for example 0x15 for 0x11. The object's own
    // triplets start in the slot after it.
    if (TripletMode(def) != mode + 4 || (TripletAddress(def) & 8) == 0) return;
    InterpretTriplets(page, triplets, present, static_cast<int>(position) + 1, row, column, type,
                      depth);
}

}  // namespace

// Address takes bits 0-5, mode 6-10 and data 11-17: address 41, mode 4, data 5 gives 10537. Only
// mode is masked, so address must fit six bits and data seven, or they spill into their
// neighbours.
EnhancementTriplet PackTriplet(uint32_t address, uint32_t mode, uint32_t data) {
    return data << 11 | (mode & 0x1F) << 6 | address;
}

// Packs one effect into a word: row in bits 0-4, column 5-11, kind 12-17, value 19-25 and the
// one-cell flag in 26. Effects outside the grid or beyond the cap are dropped silently, which lets
// the callers add offsets without checking them.
void AddEnhancementEffect(TeletextPage& page, int row, int column, int kind, int value,
                          bool oneCell) {
    if (row < 0 || row > 24 || column < 0 || column >= 72 || EffectsFull(page)) return;
    page.enhancements.push_back(static_cast<uint32_t>(row) | static_cast<uint32_t>(column) << 5 |
                                static_cast<uint32_t>(kind & 63) << 12 |
                                static_cast<uint32_t>(value & 127) << 19 |
                                (oneCell ? 1u : 0u) << 26);
    page.level25 = 1;
}

// ApplyEnhancements clears the effects but not the row colours, so those of an earlier run last
// until this resets them. A screen colour other than 0 takes over row 0.
void ResetRowColours(TeletextPage& page) {
    page.rowColours.fill(static_cast<int32_t>(page.defaultRowColour));
    if (page.screenColour != 0) page.rowColours[0] = static_cast<int32_t>(page.screenColour);
}

// Groups kinds into foreground colour (1), background colour (2), character replacements (3) and
// the rest (4). Class 3 has to match the long case list in InterpretTriplets.
int EnhancementClass(int code) {
    if (code == 0x20) return 1;
    if (code == 0x23) return 2;
    if (code == 0x21 || code == 0x22 || code == 0x29 || code == 0x2B ||
        (code >= 0x2F && code <= 0x3F))
        return 3;
    return 4;
}

void ApplyEnhancements(TeletextPage& page) {
    page.enhancements.clear();
    std::array<EnhancementTriplet, kPageTripletSlots> slots{};
    std::array<uint8_t, kPageTripletSlots> present{};
    for (uint32_t t : page.triplets) {
        // The slot number sits above the 18 triplet bits. If two entries name the same slot, the
        // later one wins.
        const uint32_t position = t >> 18;
        if (position >= kPageTripletSlots) continue;
        slots[position] = t & 0x3FFFF;
        present[position] = 1;
    }
    workLeft = kWorkBudget;
    InterpretTriplets(page, slots, present, 0, 0, 0, kPageList, 0);
    if (!page.enhancements.empty() || page.leftPanelColumns != 0 || page.rightPanelColumns != 0)
        page.level25 = 1;
}

// Walks the slots in order from start, skipping gaps, until a definition or terminator, the end, a
// spent budget or a full effect list. Positions are relative to the origin, so the same object can
// be drawn in several places.
void InterpretTriplets(TeletextPage& page, std::span<const EnhancementTriplet> triplets,
                       std::span<const uint8_t> present, int start, int originRow, int originColumn,
                       int type, int depth) {
    int activeRow = originRow, activeColumn = originColumn;
    int rowOffset = 0, columnOffset = 0;
    // -1 means no colour set yet. A passive object starts with white on black, so its characters
    // don't take on the colours of the page beneath.
    int objectFg = type == kPassiveObject ? 7 : -1;
    int objectBg = type == kPassiveObject ? 0 : -1;
    const bool ownColours = type == kAdaptiveObject || type == kPassiveObject;
    const int end = static_cast<int>(std::min(triplets.size(), present.size()));
    for (int position = std::max(start, 0); position < end; ++position) {
        if (!present[static_cast<size_t>(position)]) continue;
        if (BudgetSpent(1) || EffectsFull(page)) return;
        const EnhancementTriplet t = triplets[static_cast<size_t>(position)];
        const uint32_t address = TripletAddress(t), mode = TripletMode(t), data = TripletData(t);
        const int value = static_cast<int>(data);
        if (address < 40) {
            activeColumn = originColumn + static_cast<int>(address);
            const int kind = static_cast<int>(mode) + 0x20;
            // Paints the object's current colours on just the cell that was written, leaving the
            // neighbours alone.
            auto objectColours = [&] {
                if (objectFg >= 0)
                    AddEnhancementEffect(page, activeRow, activeColumn, 0x20, objectFg, true);
                if (objectBg >= 0)
                    AddEnhancementEffect(page, activeRow, activeColumn, 0x23, objectBg, true);
            };
            switch (kind) {
                case 0x20:
                case 0x23:
                    // Adaptive and passive objects only remember the colour for their coming
                    // characters; the page itself and active objects record it as an effect that
                    // isn't limited to one cell.
                    if (ownColours)
                        (kind == 0x20 ? objectFg : objectBg) = value & 0x1F;
                    else
                        AddEnhancementEffect(page, activeRow, activeColumn, kind, value & 0x1F,
                                             false);
                    break;
                case 0x21:
                case 0x22:
                case 0x29:
                case 0x2B:
                case 0x2F:
                case 0x30:
                case 0x31:
                case 0x32:
                case 0x33:
                case 0x34:
                case 0x35:
                case 0x36:
                case 0x37:
                case 0x38:
                case 0x39:
                case 0x3A:
                case 0x3B:
                case 0x3C:
                case 0x3D:
                case 0x3E:
                case 0x3F:
                    if (value < 0x20) break;
                    AddEnhancementEffect(page, activeRow, activeColumn, kind, value, false);
                    objectColours();
                    break;
                case 0x2C:
                    AddEnhancementEffect(page, activeRow, activeColumn, kind, value, false);
                    break;
                case 0x2D:
                    AddEnhancementEffect(page, activeRow, activeColumn, kind, value, false);
                    objectColours();
                    break;
                case 0x2E:
                    // The upper bits count extra rows: value 0x23 puts 3 on the active row and the
                    // two below it. Rows past 24 are dropped by AddEnhancementEffect.
                    for (int r = 0; r <= value >> 4; ++r)
                        AddEnhancementEffect(page, activeRow + r, activeColumn, kind, value & 7,
                                             false);
                    break;
                default:
                    break;
            }
            continue;
        }
        // On the page, address 40 means row 24 and 41 to 63 mean rows 1 to 23. In an object the
        // address counts down from its origin, so 40 is the origin row itself.
        const int row = type == kPageList ? (address == 40 ? 24 : static_cast<int>(address) - 40)
                                          : originRow + static_cast<int>(address) - 40;
        switch (mode) {
            case 0x00:
                if (type == kPageList && (data & 0x60) == 0) {
                    page.screenColour = value & 0x1F;
                    SetRowColourFrom(page, activeRow, value & 0x1F);
                    page.level25 = 1;
                }
                break;
            case 0x01:
                // Adaptive and passive objects still move to the row but can't recolour it. With
                // data bits 5 and 6 both set the colour runs on to the bottom row, otherwise it
                // stays on this one.
                if (row <= 24 && (type == kPageList || type == kActiveObject)) {
                    if ((data & 0x60) == 0x60)
                        SetRowColourFrom(page, row, value & 0x1F);
                    else if (row >= 0)
                        page.rowColours[static_cast<size_t>(row)] = value & 0x1F;
                    page.level25 = 1;
                }
                activeRow = row;
                activeColumn = originColumn;
                break;
            case 0x04:
                activeRow = row;
                // Data from 40 up is no column, so the position falls back to the origin column.
                activeColumn = originColumn + (data < 40 ? value : 0);
                break;
            case 0x07:
                if (type != kPageList) break;
                if ((data & 0x60) == 0x60)
                    SetRowColourFrom(page, 0, value & 0x1F);
                else
                    page.rowColours[0] = value & 0x1F;
                page.level25 = 1;
                activeRow = 0;
                activeColumn = 8;
                break;
            case 0x10:
                // Held for the next object call only.
                rowOffset = static_cast<int>(address) - 40;
                columnOffset = value;
                break;
            case 0x11:
            case 0x12:
            case 0x13: {
                const int invoked = static_cast<int>(mode) - 0x11;
                if (invoked > type && depth < 4) {
                    // The object's origin is the active position plus the pending offset. Source 1
                    // finds the definition among these same slots, 2 and 3 on an object page, and
                    // 0 invokes nothing.
                    const int r = activeRow + rowOffset, c = activeColumn + columnOffset;
                    const uint32_t source = address >> 3 & 3;
                    if (source == 1)
                        InvokeLocalObject(page, triplets, present, address, mode, data, r, c,
                                          invoked, depth + 1);
                    else if (source >= 2 && PageStoreComplete)
                        InvokePageObject(page, address, mode, data, r, c, depth + 1);
                }
                // Cleared even when the call was refused, so the offset can't shift a later
                // object.
                rowOffset = columnOffset = 0;
                break;
            }
            case 0x15:
            case 0x16:
            case 0x17:
            case 0x1F:
                // An object has no length of its own: it ends where the next definition or a
                // terminator stands.
                return;
            default:
                break;
        }
    }
}

// Rows 1 to 24 fill slots 0 to 311 and the kept packet 26 lines fill slots from 325, 13 to a
// designation, up to 532. Slots 312 to 324 stay marked absent.
void ReadObjectPageTriplets(const TeletextPage& objectPage,
                            std::span<EnhancementTriplet, kObjectPageSlots> triplets,
                            std::span<uint8_t, kObjectPageSlots> present) {
    std::fill(triplets.begin(), triplets.end(), 0);
    std::fill(present.begin(), present.end(), 0);
    if (objectPage.cells.size() == static_cast<size_t>(kPageCells)) {
        for (int r = 1; r <= 24; ++r) {
            const int designation = GetCell(objectPage, r, 0);
            if (designation >= 16 && designation <= 63) continue;
            for (int j = 0; j < 13; ++j) {
                // Three cells carry six bits each, lowest first, so the first cell is the address
                // as in PackTriplet.
                const uint32_t a = GetCell(objectPage, r, 3 * j + 1) & 0x3F;
                const uint32_t b = GetCell(objectPage, r, 3 * j + 2) & 0x3F;
                const uint32_t c = GetCell(objectPage, r, 3 * j + 3) & 0x3F;
                const size_t at = static_cast<size_t>((r - 1) * 13 + j);
                triplets[at] = c << 12 | b << 6 | a;
                present[at] = 1;
            }
        }
    }
    for (const std::string& line : objectPage.keptLines) {
        // The prefix, one designation character and 13 triplets of three make 46 characters;
        // shorter lines are skipped.
        if (line.size() <= 45 || line.compare(0, 6, "OL,26,") != 0) continue;
        const uint32_t d = static_cast<unsigned char>(line[6]) & 0x3F;
        if (d > 15) continue;
        for (uint32_t i = 0; i < 13; ++i) {
            const size_t at = 7 + 3 * i;
            if (at + 3 > line.size()) break;
            const uint32_t a = line[at] & 0x3F, b = line[at + 1] & 0x3F, c = line[at + 2] & 0x3F;
            const size_t slot = 325 + d * 13 + i;
            triplets[slot] = c << 12 | b << 6 | a;
            present[slot] = 1;
        }
    }
}

void InvokePageObject(TeletextPage& page, uint32_t address, uint32_t mode, uint32_t data, int row,
                      int column, int depth) {
    const uint32_t source = address >> 3 & 3;
    const int64_t number = source == 2 ? page.popPage : page.gpopPage;
    if (number == 0 || mode < 0x11 || mode > 0x13) return;
    // The low four data bits choose the subpage, with subpage 0 as the fallback.
    const TeletextPage* objectPage = FindSubpage(number, data & 15);
    if (objectPage == nullptr) objectPage = FindSubpage(number, 0);
    // Each read costs the full slot count, so repeated calls to object pages use up the budget
    // quickly.
    if (objectPage == nullptr || BudgetSpent(kObjectPageSlots)) return;
    std::array<EnhancementTriplet, kObjectPageSlots> slots;
    std::array<uint8_t, kObjectPageSlots> present;
    // The object page may be this very page; read it before interpretation changes anything.
    ReadObjectPageTriplets(*objectPage, slots, present);
    const int type = static_cast<int>(mode) - 0x11;
    // Address bits 0-1 pick one of the first four rows, whose first triplet is passed over; data
    // bits 5-6 pick a group of three, and the type its member. Address bits 1, data 0x35 and type
    // 0 give 13 + 1 + 3 + 0 = 17, and bit 0x10 then selects the upper nine bits.
    const uint32_t pointerSlot =
        (address & 3) * 13 + 1 + (data >> 5 & 3) * 3 + static_cast<uint32_t>(type);
    if (!present[pointerSlot]) return;
    const uint32_t pointer =
        (data & 0x10) ? slots[pointerSlot] >> 9 & 0x1FF : slots[pointerSlot] & 0x1FF;
    // Pointers count from slot 26, after the first two rows, so 506 reaches the last slot, 532.
    if (pointer >= 507) return;
    const uint32_t definition = pointer + 26;
    if (definition >= kObjectPageSlots || !present[definition] ||
        TripletMode(slots[definition]) != 0x15 + static_cast<uint32_t>(type))
        return;
    // Continues on the object page's slots, so local calls inside this object are looked up there
    // and not on the displayed page.
    InterpretTriplets(page, slots, present, static_cast<int>(definition) + 1, row, column, type,
                      depth);
}

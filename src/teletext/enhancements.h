// The Level 2.5 enhancement interpreter: turns a page's X/26 triplets into the flat effect list
// the row decoder applies, resolving local objects and the objects of the POP and GPOP pages, and
// the one edit by which the page editors add or remove a single enhancement.
// Invariants: a triplet is 18 bits (address 0-5, mode 6-10, data 11-17); a page's list holds
// position << 18 | triplet with positions 0-207. An effect is row (bits 0-4), column (5-11), kind
// (12-17, a column mode 0x20-0x3F), value (19-25) and the one-cell flag (26). The effect list of
// one page is bounded (kMaxEnhancementEffects) and so is the work of one interpretation, so pages
// whose objects invoke objects over and over still load quickly. Main thread only.
#pragma once
#include <cstdint>
#include <span>

#include "teletext/page.h"

using EnhancementTriplet = uint32_t;
using EnhancementEffect = uint32_t;

// 0 active, 1 adaptive, 2 passive; the page's own list is interpreted as -1.
enum ObjectType : int {
    kPageList = -1,
    kActiveObject = 0,
    kAdaptiveObject = 1,
    kPassiveObject = 2
};

inline constexpr int kPageTripletSlots = 208;
inline constexpr int kObjectPageSlots = 534;
// A few effects for each of the 25 x 72 cells: more than any real page has.
inline constexpr size_t kMaxEnhancementEffects = 4 * 25 * 72;

EnhancementTriplet PackTriplet(uint32_t address, uint32_t mode, uint32_t data);
inline uint32_t TripletAddress(EnhancementTriplet t) {
    return t & 0x3F;
}
inline uint32_t TripletMode(EnhancementTriplet t) {
    return (t >> 6) & 0x1F;
}
inline uint32_t TripletData(EnhancementTriplet t) {
    return (t >> 11) & 0x7F;
}

// Rebuilds the effect list from the triplet list; sets level25 when there are effects or panels.
void ApplyEnhancements(TeletextPage& page);
// Interprets one list or one object from the start slot to its end.
void InterpretTriplets(TeletextPage& page, std::span<const EnhancementTriplet> triplets,
                       std::span<const uint8_t> present, int start, int originRow, int originColumn,
                       int type, int depth);
// Runs one object of the page's POP (address bits 3-4 = 10) or GPOP (11) page.
void InvokePageObject(TeletextPage& page, uint32_t address, uint32_t mode, uint32_t data, int row,
                      int column, int depth);
// The 534 triplet slots of an object page: its rows 1-24, then its OL,26 lines from slot 325.
void ReadObjectPageTriplets(const TeletextPage& objectPage,
                            std::span<EnhancementTriplet, kObjectPageSlots> triplets,
                            std::span<uint8_t, kObjectPageSlots> present);
// Appends one effect inside rows 0-24 and columns 0-71 (and below the bound); drops the rest.
void AddEnhancementEffect(TeletextPage& page, int row, int column, int kind, int value,
                          bool oneCell);
void ResetRowColours(TeletextPage& page);
// 1 foreground colour, 2 background colour, 3 characters, 4 everything else.
int EnhancementClass(int code);
// Column -1: the row's colour (data 0-31, negative removes it). Column 0-39: code 0x20-0x3F sets
// that enhancement in place of the cell's one of the same class, 0x41-0x44 removes class 1-4.
// False, with the page unchanged, when the result would not fit in 208 triplets (or the request
// names no cell or code).
bool SetEnhancementAt(TeletextPage& page, int row, int column, int code, int data);

// The Level 2.5 interpreter: the effects and row colours a triplet list gives, objects local and
// on object pages, the bounds on runaway object pages, and the editors' one-enhancement edit.
#include "teletext/enhancements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "teletext/page_store.h"
#include "teletext/tti_file.h"

namespace {

// A triplet as pages store it: the slot number from bit 18 up, the packed 18 bits below. The slot
// matters because local objects are found by it.
uint32_t T(uint32_t position, uint32_t address, uint32_t mode, uint32_t data) {
    return position << 18 | PackTriplet(address, mode, data);
}
// An effect packed as the interpreter gives it: row from bit 0, column from 5, kind from 12, value
// from 19 and the one-cell flag at 26. E(3, 6, 0x29, 'A') is 0x20A90C3. Row and column are screen
// positions, with all object offsets already added.
uint32_t E(int row, int column, int kind, int value, bool oneCell = false) {
    return static_cast<uint32_t>(row | column << 5 | kind << 12 | value << 19 |
                                 (oneCell ? 1 : 0) << 26);
}

// The slots must be set in the triplets by the caller; gaps between them are allowed, and the
// effects are ready on return.
TeletextPage Page(std::vector<uint32_t> triplets) {
    TeletextPage p;
    ClearPage(p, 0x100, 0);
    p.triplets = std::move(triplets);
    ApplyEnhancements(p);
    return p;
}

// The invocation data of a local object defined at slot n below 104.
uint32_t LocalData(uint32_t n) {
    // A slot is given as its packet and its place among that packet's 13: slot 20 is packet 1,
    // place 7, so 0x17. From 104 on the packet number would wrap round to 0.
    return ((n / 13) & 7) << 4 | n % 13;
}

class EnhancementsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearPageStore();
        // Object pages give no effects while this is false, and one test clears it, so it is set
        // before each test.
        PageStoreComplete = true;
    }
    void TearDown() override { ClearPageStore(); }
};

}  // namespace

TEST_F(EnhancementsTest, EffectListsOfTripletLists) {
    // The effects are compared in order, so a case fixes the order the interpreter gives them in
    // as well as their values.
    struct Case {
        const char* name;
        std::vector<uint32_t> triplets;
        std::vector<uint32_t> effects;
    };
    // Addresses below 40 are columns; 41-63 are rows 1-23 and 40 is row 24. In the first case
    // address 43 sets row 3, so 'A' at address 6 lands on (3, 6). Font style data 0x23 is style 3
    // for two more rows: 22, 23 and 24. The passive object at slot 10 is invoked at (1, 5), so its
    // 'A' at column 2 shows at 7; the next definition, at slot 14, ends it before 'C'. In the last
    // case 0x0E could be taken for slot 14, which does hold a definition, but place 14 is refused.
    const Case cases[] = {
        {"characters at the active position, below 0x20 ignored",
         {T(0, 43, 0x04, 5), T(1, 6, 0x29, 'A'), T(2, 7, 0x21, 0x1F), T(3, 8, 0x2F, 0x41),
          T(4, 9, 0x33, 'e'), T(5, 10, 0x22, 0x30)},
         {E(3, 6, 0x29, 'A'), E(3, 8, 0x2F, 0x41), E(3, 9, 0x33, 'e'), E(3, 10, 0x22, 0x30)}},
        {"page colours are ordinary effects",
         {T(0, 45, 0x01, 2), T(1, 3, 0x20, 0x23), T(2, 4, 0x23, 4)},
         {E(5, 3, 0x20, 3), E(5, 4, 0x23, 4)}},
        {"DRCS character and display attributes",
         {T(0, 42, 0x04, 0), T(1, 5, 0x2D, 0x45), T(2, 6, 0x2C, 0x7F)},
         {E(2, 5, 0x2D, 0x45), E(2, 6, 0x2C, 0x7F)}},
        {"font style on the active row and the two below",
         {T(0, 62, 0x04, 0), T(1, 1, 0x2E, 0x23)},
         {E(22, 1, 0x2E, 3), E(23, 1, 0x2E, 3), E(24, 1, 0x2E, 3)}},
        {"row address 40 is row 24; set active position past 39 goes to the origin column",
         {T(0, 40, 0x04, 45), T(1, 2, 0x29, 'Z')},
         {E(24, 2, 0x29, 'Z')}},
        {"reserved modes and everything after a termination marker ignored",
         {T(0, 41, 0x08, 3), T(1, 1, 0x24, 'x'), T(2, 63, 0x1F, 0), T(3, 1, 0x29, 'Q')},
         {}},
        {"a passive object's characters carry white on black unless it sets its own",
         {T(0, 41, 0x04, 5), T(1, 40, 0x13, LocalData(10)), T(2, 63, 0x1F, 0), T(10, 40, 0x17, 0),
          T(11, 2, 0x29, 'A'), T(12, 3, 0x20, 1), T(13, 3, 0x29, 'B'), T(14, 41, 0x17, 0),
          T(15, 4, 0x29, 'C')},
         {E(1, 7, 0x29, 'A'), E(1, 7, 0x20, 7, true), E(1, 7, 0x23, 0, true), E(1, 8, 0x29, 'B'),
          E(1, 8, 0x20, 1, true), E(1, 8, 0x23, 0, true)}},
        {"an adaptive object has colours only once it sets them",
         {T(0, 41, 0x04, 0), T(1, 40, 0x12, LocalData(20)), T(20, 40, 0x16, 0), T(21, 1, 0x29, 'a'),
          T(22, 2, 0x23, 5), T(23, 2, 0x29, 'b')},
         {E(1, 1, 0x29, 'a'), E(1, 2, 0x29, 'b'), E(1, 2, 0x23, 5, true)}},
        {"an active object's colours are ordinary effects; it invokes a passive one, offset",
         {T(0, 42, 0x04, 10), T(1, 40, 0x11, LocalData(30)), T(30, 40, 0x15, 0), T(31, 1, 0x20, 2),
          T(32, 41, 0x10, 3), T(33, 40, 0x13, LocalData(40)), T(40, 40, 0x17, 0),
          T(41, 0, 0x29, 'p')},
         {E(2, 11, 0x20, 2), E(3, 14, 0x29, 'p'), E(3, 14, 0x20, 7, true),
          E(3, 14, 0x23, 0, true)}},
        {"a local invocation whose slot holds another define mode, or nothing, does nothing",
         {T(0, 41, 0x04, 0), T(1, 40, 0x13, LocalData(20)), T(2, 40, 0x13, LocalData(30)),
          T(20, 40, 0x16, 0), T(21, 1, 0x29, 'a')},
         {}},
        {"objects never invoke their own type or an earlier one",
         {T(0, 41, 0x04, 0), T(1, 40, 0x13, LocalData(20)), T(20, 40, 0x17, 0),
          T(21, 40, 0x11, LocalData(30)), T(22, 40, 0x13, LocalData(20)), T(30, 40, 0x15, 0),
          T(31, 1, 0x29, 'x')},
         {}},
        {"a definition slot above 12 in its packet is no object",
         {T(0, 41, 0x04, 0), T(1, 40, 0x13, 0x0E), T(14, 40, 0x17, 0), T(15, 1, 0x29, 'x')},
         {}},
    };
    // The offsets add up through nested objects: the active object invoked at (2, 10) moves to
    // column 1, so 11; the origin modifier adds one row and three columns, and the passive 'p'
    // lands on (3, 14). A list without effects must also leave the page at level 0.
    for (const Case& c : cases) {
        const TeletextPage p = Page(c.triplets);
        EXPECT_EQ(p.enhancements, c.effects) << c.name;
        EXPECT_EQ(p.level25, c.effects.empty() ? 0 : 1) << c.name;
    }
}

TEST_F(EnhancementsTest, ScreenAndRowColours) {
    // A full screen colour spreads to all the row colours, and counts as Level 2.5 even without
    // any effect in the list.
    TeletextPage p = Page({T(0, 40, 0x00, 4)});
    EXPECT_EQ(p.screenColour, 4);
    for (int32_t c : p.rowColours) EXPECT_EQ(c, 4);
    EXPECT_EQ(p.level25, 1);

    p = Page({T(0, 40, 0x00, 0x24)});  // data bits 5-6 not 00: no full screen colour
    EXPECT_EQ(p.screenColour, 0);
    for (int32_t c : p.rowColours) EXPECT_EQ(c, 0);
    EXPECT_EQ(p.level25, 0);

    // Address 50 is row 10, and 0x60 in the data carries colour 6 on to the rows below. Row 12
    // then takes 3 for itself alone, so 13-24 keep 6. Address 63 with mode 0x07 is row 0.
    p = Page({T(0, 50, 0x01, 0x60 | 6), T(1, 52, 0x01, 3), T(2, 63, 0x07, 1)});
    for (int r = 0; r < 25; ++r)
        EXPECT_EQ(p.rowColours[r], r == 0 ? 1 : r == 12 ? 3 : r >= 10 ? 6 : 0) << r;

    // Inside an adaptive object a full row colour colours nothing but moves the active position.
    p = Page({T(0, 41, 0x04, 0), T(1, 40, 0x12, LocalData(20)), T(20, 40, 0x16, 0),
              T(21, 45, 0x01, 0x60 | 2), T(22, 3, 0x29, 'k')});
    for (int32_t c : p.rowColours) EXPECT_EQ(c, 0);
    // The object is invoked on row 1 and address 45 moves five rows down from there, hence row 6.
    EXPECT_EQ(p.enhancements, std::vector<uint32_t>{E(6, 3, 0x29, 'k')});

    ResetRowColours(p);
    p.defaultRowColour = 5;
    p.screenColour = 2;
    // Worked out from the page's fields, not its triplets: row 0 takes the screen colour and the
    // rows below the default.
    ResetRowColours(p);
    EXPECT_EQ(p.rowColours[0], 2);
    EXPECT_EQ(p.rowColours[1], 5);
}

namespace {

// An object page whose row 1 holds the pointer table (triplet 1 + type: the active pointer in
// bits 0-8) and whose OL,26 line 0 (slots 325-337) holds the definition at pointer + 26.
TeletextPage ObjectPage(int64_t number, uint32_t pointerTriplet, const std::string& ol26) {
    TeletextPage o;
    ClearPage(o, number, 0);
    SetCell(o, 1, 0, 0);  // designation code 0: a packet row, not text
    for (int c = 1; c < 40; ++c) SetCell(o, 1, c, 0x40);
    for (int j = 0; j < 13; ++j) {
        // The other slots are filled with ones, so a pointer read from the wrong slot comes out as
        // 511 and not as a usable 299.
        const uint32_t t = j == 1 ? pointerTriplet : PackTriplet(0x3F, 0x1F, 0x7F);
        // Column 0 is the designation code, so 13 triplets of three cells fill columns 1-39
        // exactly.
        SetCell(o, 1, 3 * j + 1, 0x40 | (t & 0x3F));
        SetCell(o, 1, 3 * j + 2, 0x40 | (t >> 6 & 0x3F));
        SetCell(o, 1, 3 * j + 3, 0x40 | (t >> 12 & 0x3F));
    }
    o.keptLines.push_back(ol26);
    return o;
}

// Builds the line for designation d, always with 13 triplets: a short list is padded with filler
// and anything past 13 is left out.
std::string Ol26(uint32_t d, const std::vector<uint32_t>& triplets) {
    std::string line = "OL,26,";
    line += static_cast<char>(0x40 + d);
    for (size_t i = 0; i < 13; ++i) {
        const uint32_t t = i < triplets.size() ? triplets[i] : PackTriplet(41, 0x1E, 0);
        line += static_cast<char>(0x40 + (t & 0x3F));
        line += static_cast<char>(0x40 + (t >> 6 & 0x3F));
        line += static_cast<char>(0x40 + (t >> 12 & 0x3F));
    }
    return line;
}

}  // namespace

TEST_F(EnhancementsTest, PopObjectsOnlyOnceTheStoreIsComplete) {
    // Pointer 299 + 26 = slot 325: the first triplet of the object page's OL,26 line 0.
    PageStore.push_back(ObjectPage(
        0x1F0, 299,
        Ol26(0, {PackTriplet(40, 0x15, 0), PackTriplet(2, 0x29, 'P'), PackTriplet(3, 0x20, 5)})));
    TeletextPage slots = PageStore.back();
    std::array<EnhancementTriplet, kObjectPageSlots> t;
    std::array<uint8_t, kObjectPageSlots> present;
    ReadObjectPageTriplets(slots, t, present);
    EXPECT_TRUE(present[1] && present[12] && present[325] && present[337]);
    // Slot 13 would be in row 2, which holds no packet here; 324 and 338 are the neighbours of the
    // one OL,26 line.
    EXPECT_FALSE(present[0 + 13] || present[324] || present[338]);
    EXPECT_EQ(t[1], 299u);
    EXPECT_EQ(TripletMode(t[325]), 0x15u);

    TeletextPage p;
    ClearPage(p, 0x100, 0);
    p.popPage = 0x1F0;
    p.triplets = {T(0, 44, 0x04, 6), T(1, 48, 0x11, 0)};  // POP, pointer table entry 0, subpage 0
    ApplyEnhancements(p);
    // The page's position is row 4, column 6, and the object's columns 2 and 3 are added to it: 8
    // and 9.
    EXPECT_EQ(p.enhancements, (std::vector<uint32_t>{E(4, 8, 0x29, 'P'), E(4, 9, 0x20, 5)}));

    PageStoreComplete = false;
    // The object page is still in the store, yet the flag alone stops the lookup, and the effects
    // of the earlier call are cleared.
    ApplyEnhancements(p);
    EXPECT_TRUE(p.enhancements.empty());
    PageStoreComplete = true;

    p.triplets = {T(0, 44, 0x04, 6), T(1, 48, 0x12, 0)};  // adaptive pointer slot is not 299
    // Mode 0x12 reads pointer slot 2, which is all ones: 511 + 26 = 537, a slot this page doesn't
    // fill, so no definition is found.
    PageStore.back() = ObjectPage(0x1F0, 511, Ol26(0, {}));
    ApplyEnhancements(p);
    EXPECT_TRUE(p.enhancements.empty());
    p.gpopPage = 0;
    // Bits 3-4 of the address choose where the object is: 40 is local, 48 the POP page, 56 the
    // GPOP page.
    p.triplets = {T(0, 56, 0x11, 0)};  // GPOP unset
    ApplyEnhancements(p);
    EXPECT_TRUE(p.enhancements.empty());
}

TEST_F(EnhancementsTest, ObjectsInvokingObjectsStayBounded) {
    // Every level invokes the next as often as it can: 207 active invocations of a POP object
    // holding 200 adaptive invocations, each holding passive invocations of characters.
    std::vector<uint32_t> passive{PackTriplet(40, 0x17, 0)};
    // The definition and 12 characters make 13 triplets, just one full OL,26 line.
    for (int i = 0; i < 12; ++i)
        passive.push_back(PackTriplet(static_cast<uint32_t>(i), 0x29, 'x'));
    TeletextPage o;
    ClearPage(o, 0x1F0, 0);
    // Slots 0-311 from rows 1-24: pointers in slot 1-3; the adaptive object at 26 + 26 = 52 (row
    // 5), invoking the passive object through pointer slot 3 (26 + 299 = 325) again and again.
    auto put = [&](uint32_t slot, uint32_t t) {
        const int r = static_cast<int>(slot / 13) + 1, j = static_cast<int>(slot % 13);
        SetCell(o, r, 0, 0);
        SetCell(o, r, 3 * j + 1, 0x40 | (t & 0x3F));
        SetCell(o, r, 3 * j + 2, 0x40 | (t >> 6 & 0x3F));
        SetCell(o, r, 3 * j + 3, 0x40 | (t >> 12 & 0x3F));
    };
    put(1, 0);    // active object: definition at slot 26
    put(2, 26);   // adaptive object: definition at slot 52
    put(3, 299);  // passive object: definition at slot 325
    put(26, PackTriplet(40, 0x15, 0));
    // The active object holds 25 invocations and the adaptive one below 259. With 208 on the page
    // and 12 characters at the bottom, following them all would give about 16 million characters.
    for (uint32_t s = 27; s < 52; ++s) put(s, PackTriplet(48, 0x12, 0));
    put(52, PackTriplet(40, 0x16, 0));
    for (uint32_t s = 53; s < 312; ++s) put(s, PackTriplet(48, 0x13, 0));
    o.keptLines.push_back(Ol26(0, passive));
    PageStore.push_back(o);

    TeletextPage p;
    ClearPage(p, 0x100, 0);
    p.popPage = 0x1F0;
    for (uint32_t i = 0; i < 208; ++i) p.triplets.push_back(T(i, 48, 0x11, 0));
    const auto start = std::chrono::steady_clock::now();
    ApplyEnhancements(p);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(5));
    // Reaching the bound cuts the list short but keeps what was found; it doesn't empty it.
    EXPECT_GT(p.enhancements.size(), 0u);
    EXPECT_LE(p.enhancements.size(), kMaxEnhancementEffects);
}

TEST_F(EnhancementsTest, EnhancementClasses) {
    // A cell holds at most one enhancement of a class, so a new one replaces the old: 1 is the
    // foreground colour, 2 the background, 3 whatever puts a character there, and 4 the rest.
    // Codes 0x41-0x44 in an edit remove classes 1-4.
    const std::pair<int, int> cases[] = {{0x20, 1}, {0x23, 2}, {0x21, 3}, {0x22, 3},
                                         {0x29, 3}, {0x2B, 3}, {0x2F, 3}, {0x3F, 3},
                                         {0x2C, 4}, {0x2D, 4}, {0x2E, 4}, {0x24, 4}};
    for (auto [code, cls] : cases) EXPECT_EQ(EnhancementClass(code), cls) << code;
}

TEST_F(EnhancementsTest, SetEnhancementAtEdits) {
    // Column -1 means the whole row: the code is then 0 and the data its colour, or -1 to take the
    // colour away.
    struct Step {
        int row, column, code, data;
    };
    struct Case {
        const char* name;
        std::vector<uint32_t> before;
        std::vector<Step> steps;
        std::vector<uint32_t> after;  // triplets without positions
    };
    // An edit writes the list anew from its cells, sorted. Setting (7, 9), (2, 4) and (7, 1) gives
    // address 42 and column 4, then 47 with columns 1 and 9. A row colour sets the position too,
    // so address 44 with mode 0x01 replaces the one with 0x04. Row 0 has a form of its own,
    // address 63 with mode 0x07. In the last case 0x44 removes the 0x2C and leaves the 'z'.
    const Case cases[] = {
        {"a G0 character replaces the cell's G1 mosaic; a colour keeps the character",
         {T(0, 43, 0x04, 0), T(1, 5, 0x21, 0x7F)},
         {{3, 5, 0x29, 'A'}, {3, 5, 0x20, 2}},
         {PackTriplet(43, 0x04, 0), PackTriplet(5, 0x29, 'A'), PackTriplet(5, 0x20, 2)}},
        {"cells sorted by row and column with fresh positioning",
         {},
         {{7, 9, 0x29, 'b'}, {2, 4, 0x29, 'a'}, {7, 1, 0x23, 3}},
         {PackTriplet(42, 0x04, 0), PackTriplet(4, 0x29, 'a'), PackTriplet(47, 0x04, 0),
          PackTriplet(1, 0x23, 3), PackTriplet(9, 0x29, 'b')}},
        {"a row colour goes before the row's cells and positions them",
         {T(0, 44, 0x04, 0), T(1, 2, 0x29, 'q')},
         {{4, -1, 0, 6}},
         {PackTriplet(44, 0x01, 6), PackTriplet(2, 0x29, 'q')}},
        {"removing a colour a row lacks only re-encodes: dropped modes gone",
         {T(0, 41, 0x08, 1), T(1, 45, 0x04, 3), T(2, 7, 0x29, 'w'), T(5, 40, 0x00, 2)},
         {{9, -1, 0, -1}},
         {PackTriplet(40, 0x00, 2), PackTriplet(45, 0x04, 0), PackTriplet(7, 0x29, 'w')}},
        {"row 0 and row 24 colours, class removal by 0x41-0x44",
         {},
         {{0, -1, 0, 3}, {24, -1, 0, 5}, {24, 2, 0x2C, 1}, {24, 2, 0x29, 'z'}, {24, 2, 0x44, 0}},
         {PackTriplet(63, 0x07, 3), PackTriplet(40, 0x01, 5), PackTriplet(2, 0x29, 'z')}},
    };
    for (const Case& c : cases) {
        TeletextPage p;
        ClearPage(p, 0x100, 0);
        p.triplets = c.before;
        // The steps share one page, so each starts from the list the one before it left.
        for (const Step& s : c.steps)
            ASSERT_TRUE(SetEnhancementAt(p, s.row, s.column, s.code, s.data)) << c.name;
        std::vector<uint32_t> got;
        for (size_t i = 0; i < p.triplets.size(); ++i) {
            // Slots are numbered again without gaps: 0, 1, 2 and 5 in the fourth case come out as
            // 0, 1 and 2.
            EXPECT_EQ(p.triplets[i] >> 18, i) << c.name;
            got.push_back(p.triplets[i] & 0x3FFFF);
        }
        EXPECT_EQ(got, c.after) << c.name;
        EXPECT_EQ(p.level25, 1);
        EXPECT_EQ(p.enhancementLinesStale, 1);
    }
    // The row colour case also shows in the page's colours.
    TeletextPage p;
    ClearPage(p, 0x100, 0);
    // The edit applies the new list itself, so the colour shows without a call to
    // ApplyEnhancements.
    ASSERT_TRUE(SetEnhancementAt(p, 4, -1, 0, 6));
    EXPECT_EQ(p.rowColours[4], 6);
    ASSERT_TRUE(SetEnhancementAt(p, 4, -1, 0, -1));
    EXPECT_EQ(p.rowColours[4], 0);
    // Taking away the last enhancement leaves no positioning triplet behind.
    EXPECT_TRUE(p.triplets.empty());
}

TEST_F(EnhancementsTest, SetEnhancementAtMovesLocalObjectsAndRefusesA209thTriplet) {
    // An invocation on row 2 of a passive object defined at slot 100, behind a termination.
    TeletextPage p;
    ClearPage(p, 0x100, 0);
    p.triplets = {T(0, 42, 0x04, 0), T(1, 42, 0x13, LocalData(100)), T(2, 63, 0x1F, 0),
                  T(100, 40, 0x17, 0), T(101, 3, 0x29, 'o')};
    ApplyEnhancements(p);
    // Kept to show that moving the object leaves what it draws unchanged.
    const std::vector<uint32_t> effects = p.enhancements;
    ASSERT_FALSE(effects.empty());
    ASSERT_TRUE(SetEnhancementAt(p, 3, 0, 0x29, 'n'));
    // Head: position row 2, invocation, position row 3, 'n'; the tail from slot 4 on.
    ASSERT_EQ(p.triplets.size(), 7u);
    // The termination marker is now at slot 4 and the definition at 5, so the invocation's data
    // must change from 0x79 (slot 100) to 0x05, or it would point at nothing.
    EXPECT_EQ(p.triplets[1] & 0x3FFFF, PackTriplet(42, 0x13, LocalData(5)));
    EXPECT_EQ(p.triplets[5] & 0x3FFFF, PackTriplet(40, 0x17, 0));
    std::vector<uint32_t> want = effects;
    want.push_back(E(3, 0, 0x29, 'n'));
    // Sorted because only the set of effects matters here, not where the new one comes in the
    // list.
    std::sort(want.begin(), want.end());
    std::vector<uint32_t> got = p.enhancements;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);

    // Written as OL,26 lines and read back, the list is the same.
    const std::vector<uint32_t> triplets = p.triplets;
    // The comparison takes in the slot numbers, which the local invocation depends on.
    WriteEnhancementLines(p);
    CollectX26Triplets(p);
    EXPECT_EQ(p.triplets, triplets);

    // 207 cells across rows 1-23 fill the list; the next cell needs a positioning triplet too.
    TeletextPage full;
    ClearPage(full, 0x100, 0);
    // 208 triplets are 16 lines of 13, all on row 1; a cell on row 5 would need two more.
    for (uint32_t i = 0; i < 208; ++i) full.triplets.push_back(T(i, i % 40, 0x09, 'a'));
    full.triplets[0] = T(0, 41, 0x04, 0);
    ApplyEnhancements(full);
    const TeletextPage kept = full;
    EXPECT_FALSE(SetEnhancementAt(full, 5, 1, 0x29, 'b'));
    // A refused edit must leave the page as it was: the list, its effects and the stale mark.
    EXPECT_EQ(full.triplets, kept.triplets);
    EXPECT_EQ(full.enhancements, kept.enhancements);
    EXPECT_EQ(full.enhancementLinesStale, 0);
}

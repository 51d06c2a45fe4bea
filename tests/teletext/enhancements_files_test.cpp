// Level 2.5 pages through their files: a page written with its OL,26, OL,27 and OL,28 lines and
// an object page read after it in the folder give, after a reload, the effects of the object.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/settings.h"
#include "support/teletext_files.h"
#include "support/temp_folder.h"
#include "teletext/enhancements.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"

namespace {

uint32_t E(int row, int column, int kind, int value, bool oneCell = false) {
    return static_cast<uint32_t>(row | column << 5 | kind << 12 | value << 19 |
                                 (oneCell ? 1 : 0) << 26);
}

bool Has(const TeletextPage& p, uint32_t effect) {
    return std::find(p.enhancements.begin(), p.enhancements.end(), effect) != p.enhancements.end();
}

struct EnhancementFiles : ::testing::Test {
    TempFolder dir;
    void SetUp() override {
        ResetBoardSettings();
        BoardSettings.pages_dir = dir.path + "/";
        ClearPageStore();
    }
    void TearDown() override {
        ClearPageStore();
        ResetBoardSettings();
    }
};

}  // namespace

TEST_F(EnhancementFiles, APopObjectOnAPageReadLater) {
    // The page: a row colour, G0 with a diacritic, a G2 and a G3 character, and a POP active
    // object invoked on row 5.
    TeletextPage page;
    ClearPage(page, 0x100, 0);
    WriteTextToPage(page, 1, 0, "Enhanced");
    ASSERT_TRUE(SetEnhancementAt(page, 2, -1, 0, 4));
    ASSERT_TRUE(SetEnhancementAt(page, 3, 1, 0x32, 'e'));
    ASSERT_TRUE(SetEnhancementAt(page, 3, 2, 0x2F, 0x41));
    ASSERT_TRUE(SetEnhancementAt(page, 3, 3, 0x2B, 0x30));
    page.triplets.push_back(static_cast<uint32_t>(page.triplets.size()) << 18 |
                            PackTriplet(45, 0x04, 10));
    page.triplets.push_back(static_cast<uint32_t>(page.triplets.size()) << 18 |
                            PackTriplet(48, 0x11, 0));
    SetLevel25Link(page, 1, 0x1F0);
    WriteEnhancementLines(page);
    ASSERT_TRUE(WritePageFile(page, dir.path + "/a.tti"));
    // The object page: active object 0 writes a yellow O two columns to the right.
    ASSERT_TRUE(WritePageFile(
        ActiveObjectPage(
            0x1F0, {PackTriplet(40, 0x15, 0), PackTriplet(2, 0x29, 'O'), PackTriplet(2, 0x20, 3)}),
        dir.path + "/b.tti"));

    ReloadPages();
    const TeletextPage* shown = FindSubpage(0x100, 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->popPage, 0x1F0);
    EXPECT_EQ(shown->level25, 1);
    EXPECT_EQ(shown->rowColours[2], 4);
    EXPECT_TRUE(Has(*shown, E(3, 1, 0x32, 'e')));
    EXPECT_TRUE(Has(*shown, E(3, 2, 0x2F, 0x41)));
    EXPECT_TRUE(Has(*shown, E(3, 3, 0x2B, 0x30)));
    EXPECT_TRUE(Has(*shown, E(5, 12, 0x29, 'O'))) << shown->enhancements.size();
    EXPECT_TRUE(Has(*shown, E(5, 12, 0x20, 3)));
}

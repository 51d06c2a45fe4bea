// The DRCS editor: pixels in the pattern-transfer layout, its keys, saving as page function 5,
// the refusals and the question a text page gets; and page templates with a pinned clock.
#include "authoring/drcs_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "authoring/editor_fixture.h"
#include "authoring/page_editor.h"
#include "authoring/page_templates.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// Plays keys into the page editor and the DRCS editor and checks the prompts, the node's state,
// the edited cells and the saved files. Each node has two buffers: the text page in
// PageEditBuffer, whose drcsPage holds the link, and the character page in DrcsEditBuffers. ^R
// goes from the first to the second, asking for a page number if there is no link, and Q comes
// back. The later tests call the mosaic preview and the template loader directly, without an
// editor.
struct DrcsTest : EditorNodeTest {
    void SetUp() override {
        EditorNodeTest::SetUp();
        Open("1a0");
    }
    // Returns a reference to the editor's own buffer, so pixels set by a test are what the next
    // key works on.
    TeletextPage& Buf() { return DrcsEditBuffers[node.number]; }
};

TEST_F(DrcsTest, PixelsAndKeys) {
    Keys({"^R", "1F0"});
    ASSERT_EQ(node.state, kStateDrcsEditor);
    EXPECT_NE(Take().find("Character \x1b"), std::string::npos);
    EXPECT_EQ(Buf().description, "DRCS characters");
    // 0x40 is a cell with its six pixels off. The pattern data fills rows 1 to 24, so row 0 is
    // left out.
    for (int r = 1; r < 25; ++r)
        for (int c = 0; c < 40; ++c) ASSERT_EQ(GetCell(Buf(), r, c), 0x40);
    Keys({" "});
    // A cell holds six pixels with the leftmost in bit 5, so pixel 0 turns 0x40 into 0x60. The
    // cursor then moves on by one.
    EXPECT_EQ(GetCell(Buf(), 1, 0), 0x60);
    EXPECT_EQ(Var(node, "drX"), "1");
    // A character is 12 by 10 pixels, two cells for each pixel row and 20 in all, so a page row
    // holds two characters. Character 1, y 9, x 11 is cell 20 + 9 * 2 + 1 = 39 and its last bit,
    // which gives 0x41.
    SetDrcsPixel(Buf(), 1, 11, 9, true);
    EXPECT_EQ(GetCell(Buf(), 1, 39), 0x41);
    EXPECT_EQ(GetDrcsPixel(Buf(), 1, 11, 9), 1);
    // Space on pixel 11 stays on 11; ENTER flips without moving.
    for (int i = 0; i < 12; ++i) Keys({"RIGHT"});
    Keys({" ", "ENTER"});
    EXPECT_EQ(Var(node, "drX"), "11");
    EXPECT_EQ(GetDrcsPixel(Buf(), 0, 11, 0), 0);
    // N and P wrap.
    Keys({"P"});
    // 24 rows with two characters each make 48, numbered 0 to 47.
    EXPECT_EQ(Var(node, "drN"), "47");
    Keys({"n"});
    EXPECT_EQ(Var(node, "drN"), "0");
    // H, V and I twice each leave the character as it was.
    SetDrcsPixel(Buf(), 0, 3, 2, true);
    // Together with pixel 0,0 these leave the character without symmetry, so a key that did
    // nothing would show at the first comparison.
    SetDrcsPixel(Buf(), 0, 7, 8, true);
    const std::string before = Buf().cells;
    for (const char* k : {"H", "V", "I"}) {
        Keys({k});
        EXPECT_NE(Buf().cells, before) << k;
        Keys({k});
        EXPECT_EQ(Buf().cells, before) << k;
    }
    Keys({"C"});
    // Character 0 takes the first 20 cells of row 1. The other 20 belong to character 1.
    for (int c = 0; c < 20; ++c) EXPECT_EQ(GetCell(Buf(), 1, c), 0x40);
    for (int i = 0; i < 12; ++i) Keys({"LEFT"});
    Keys({" ", "^S"});
    const std::string file = ReadFile(pages + "P1F0.tti");
    EXPECT_NE(file.find("PF,5"), std::string::npos) << file;
    // The backquote is 0x60, pixel 0 lit, and each @ is 0x40, an empty cell.
    EXPECT_NE(file.find("OL,1,`@@"), std::string::npos) << file;
    EXPECT_TRUE(LogSaid("node 1: Sysop saved DRCS page 1F0"));
    // Nothing has changed since ^S, so Q leaves without a question and the page is linked on the
    // way out.
    Keys({"q"});
    EXPECT_EQ(node.state, kStatePageEditor);
    EXPECT_EQ(PageEditBuffer(node).drcsPage, 0x1F0);
    // The page editor's ^R now goes straight to the DRCS page.
    Keys({"^R"});
    EXPECT_EQ(node.state, kStateDrcsEditor);
    EXPECT_EQ(GetCell(Buf(), 1, 0), 0x60);
}

TEST_F(DrcsTest, RefusalsAndATextPage) {
    FeedPageNumbers.insert(0x500);
    Keys({"^R", "102"});
    EXPECT_EQ(node.state, kStatePageEditor);
    EXPECT_NE(Take().find("102 is a live page: Orvik makes it."), std::string::npos);
    // Sets the link directly, past the prompt, so the refusal has to come from opening the page.
    PageEditBuffer(node).drcsPage = 0x500;
    Keys({"^R"});
    EXPECT_EQ(node.state, kStatePageEditor);
    EXPECT_NE(Take().find("500 is made from a live feed."), std::string::npos);
    // A stored text page: codes below 64 become empty pixel rows; leaving with changes asks.
    std::ofstream(pages + "text.tti") << "DE,Text\r\nPN,2A000\r\nOL,1,Ab c\r\n";
    // The editor finds pages in the store, so the new file has to be loaded before ^R can open it.
    ReloadPages();
    const std::string original = ReadFile(pages + "text.tti");
    PageEditBuffer(node).drcsPage = 0x2A0;
    Keys({"^R"});
    ASSERT_EQ(node.state, kStateDrcsEditor);
    EXPECT_EQ(GetCell(Buf(), 1, 0), 'A');
    EXPECT_EQ(GetCell(Buf(), 1, 1), 'b');
    // The space is 32, below 64, and so becomes an empty cell, while A and b keep their codes.
    EXPECT_EQ(GetCell(Buf(), 1, 2), 0x40);
    // The space bar flips a pixel, and that change is what makes Q ask. ESC stays in the editor,
    // and n leaves with the file untouched.
    Keys({" ", "Q"});
    EXPECT_NE(Take().find("Save first?"), std::string::npos);
    EXPECT_EQ(node.state, kStateDrcsEditor);
    Keys({"\x1b"});
    EXPECT_EQ(node.state, kStateDrcsEditor);
    Keys({"Q", "n"});
    EXPECT_EQ(node.state, kStatePageEditor);
    EXPECT_EQ(ReadFile(pages + "text.tti"), original);
}

// A refused DRCS page (a live page, a feed's page) leaves the link as it was, in the buffer
// and in the saved file, and ^R asks again; a good one is linked and saved.
TEST_F(DrcsTest, ARefusedDrcsPageIsNotLinked) {
    struct Case {
        int64_t page;
        std::vector<std::string> keys;  // after the page is opened
        int64_t link;
        const char* refusal;
    } cases[] = {
        {0x1A1, {"^R", "102"}, 0, "102 is a live page: Orvik makes it."},
        {0x1A2, {"^R", "320"}, 0, "320 is made from a live feed."},
        {0x1A3, {"^V", "d", "102"}, 0, "102 is a live page: Orvik makes it."},
        {0x1A4, {"^R", "1F0", "q"}, 0x1F0, ""},
    };
    for (const Case& c : cases) {
        FeedPageNumbers.insert(0x320);  // a save's reload takes the feeds' numbers afresh
        char typed[8];
        std::snprintf(typed, sizeof typed, "%03X", static_cast<unsigned>(c.page));
        Open(typed);
        for (const std::string& k : c.keys) h.Input(node, k);
        const std::string shown = Take();
        ASSERT_EQ(node.state, kStatePageEditor) << typed;
        EXPECT_EQ(PageEditBuffer(node).drcsPage, c.link) << typed;
        // The page's level 2.5 flag has to go along with the link, so a refusal must not leave it
        // set.
        EXPECT_EQ(PageEditBuffer(node).level25 != 0, c.link != 0) << typed;
        if (*c.refusal) {
            EXPECT_NE(shown.find(c.refusal), std::string::npos) << shown;
        }
        // The X changes the text so there is something to save. Loading the pages again makes the
        // check below read what the file holds and not the buffer.
        Keys({"X", "^S"});
        ReloadPages();
        const TeletextPage* saved = FindSubpage(c.page, 0);
        ASSERT_NE(saved, nullptr) << typed;
        EXPECT_EQ(saved->drcsPage, c.link) << typed;
        if (c.link == 0) {
            // Nothing was linked, so ^R asks for a page again.
            Keys({"^R"});
            EXPECT_EQ(node.state, kStatePageEditPrompt) << typed;
            EXPECT_EQ(Var(node, "peAsk"), "drcspage");
            // ESC closes the prompt, so the next case does not type its page number into it.
            Keys({"\x1b"});
        }
    }
}

TEST_F(DrcsTest, MosaicStrips) {
    TeletextPage page;
    // The cells need 0x40 before any pixel is set, as that is the empty pattern the preview reads
    // as a blank.
    ClearPage(page, 0x1F0, 0);
    for (int r = 1; r < 25; ++r)
        for (int c = 0; c < 40; ++c) SetCell(page, r, c, 0x40);
    EXPECT_EQ(DrcsCharAsMosaic(page, 0, false), U' ');
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 10; ++y) SetDrcsPixel(page, 0, x, y, true);
    EXPECT_EQ(DrcsCharAsMosaic(page, 0, false), U'\u2588');
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 3; ++y) SetDrcsPixel(page, 1, x, y, true);
    // Just the top three of ten pixel rows are lit, across the full width, and the preview shows
    // them as an upper half block.
    EXPECT_EQ(DrcsCharAsMosaic(page, 1, true), U'\u2580');
}

// Gives each test its own templates folder, settings and clock. All of these are global to the
// process, so TearDown has to put them back for the tests that follow.
struct TemplateTest : ::testing::Test {
    TempFolder dir;
    // Read when the fixture is built, before SetUp changes the folder. TearDown returns there
    // before the temporary folder is destroyed.
    std::string home = WorkingFolder();
    void SetUp() override {
        ResetBoardSettings();
        BoardSettings.name = "Test Board";
        BoardSettings.sysop = "Ada";
        ClearPageStore();
        ASSERT_TRUE(ChangeWorkingFolder(dir.path));
        // A folder with a template's name, which must be neither listed nor loaded. This call also
        // makes the templates folder that the files below need.
        std::filesystem::create_directories("templates/sub.tti");
        std::ofstream("templates/notes.tti")
            << "DE,Notes\r\nPN,10000\r\nOL,1,Today is {DAY}!\r\nOL,2,{DATE} {TIME} "
               "P{PAGE}\r\nOL,3,{BBS}/{SYSOP}\r\nOL,4,{DAY}{DAY}{DAY}{DAY}{DAY}{DAY}end\r\n"
               "OL,5,{DA\r\nOL,6,Y}\r\nFL,1A0,1B0,0,0,0,0\r\n";
        std::ofstream("templates/Alpha.tti") << "PN,10000\r\nOL,1,A\r\n";
        std::ofstream("templates/empty.tti");
        // Tuesday 15 December 2026, 09:05.
        SetTestNowSeconds(MakeLocalSeconds(2026, 12, 15, 9, 5, 0));
    }
    void TearDown() override {
        // A negative time hands the clock back to the real one.
        SetTestNowSeconds(-1);
        ChangeWorkingFolder(home);
        ClearPageStore();
        ResetBoardSettings();
    }
};

std::string Row(const TeletextPage& p, int row) {
    std::string s;
    for (int c = 0; c < 40; ++c) s += static_cast<char>(GetCell(p, row, c));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST_F(TemplateTest, PlaceholdersLinksAndDescription) {
    std::vector<std::string> names;
    ListTemplates(names);
    // Names come without the extension and in order. The empty file is listed although loading it
    // fails further down.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "empty", "notes"}));
    // A page already in the store shows that loading a template neither adds to the store nor
    // replaces what is there.
    PageStore.emplace_back();
    ClearPage(PageStore.back(), 0x300, 0);
    const size_t storeBefore = PageStore.size();

    TeletextPage page;
    ClearPage(page, 0x1A0, 0);
    page.description = "Page 1A0";
    page.accessLevel = 30;
    SetCell(page, 0, 5, 'H');
    // The folder part of the name is dropped, so this still loads notes from the templates folder.
    ASSERT_TRUE(LoadTemplate("../notes", page));
    EXPECT_EQ(Row(page, 1), "Today is Tuesday!");
    // {PAGE} is the page being filled, 1A0, not the 100 in the template's own PN line.
    EXPECT_EQ(Row(page, 2), "15/12/2026 09:05 P1A0");
    EXPECT_EQ(Row(page, 3), "Test Board/Ada");
    // Six times Tuesday and "end" make 45 characters. The row keeps 40, five whole words and the
    // first five letters of the sixth.
    EXPECT_EQ(Row(page, 4), "TuesdayTuesdayTuesdayTuesdayTuesdayTuesd");
    EXPECT_EQ(Row(page, 5), "{DA");
    EXPECT_EQ(Row(page, 6), "Y}");
    EXPECT_EQ(GetCell(page, 0, 5), 'H');
    EXPECT_EQ(page.fastext[0], 0x1A0);
    EXPECT_EQ(page.fastext[1], 0x1B0);
    // The template's description replaces the default "Page 1A0". The "News" set below is the
    // user's own and is kept.
    EXPECT_EQ(page.description, "Notes");
    EXPECT_EQ(page.accessLevel, 30);
    EXPECT_EQ(PageStore.size(), storeBefore);
    EXPECT_EQ(PageStore.back().page, 0x300);

    page.description = "News";
    ASSERT_TRUE(LoadTemplate("notes", page));
    EXPECT_EQ(page.description, "News");
    // The last name is the one expected to load: backslashes and a trailing slash are stripped
    // too, which leaves notes.
    for (const char* missing : {"empty", "sub", "none", "..\\..\\notes/"})
        EXPECT_EQ(LoadTemplate(missing, page), std::string(missing) == "..\\..\\notes/") << missing;
}

}  // namespace

// The page editor on an 80 x 25 ANSI node: the way in and its refusals, keys, typing and
// drawing, questions, saving into .tti files (also files that hold several pages), subpages,
// the status panel and what one key sends.
#include "authoring/page_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "authoring/editor_fixture.h"
#include "authoring/page_editor_screen.h"
#include "authoring/page_level25.h"
#include "teletext/tti_file.h"

namespace {

// Buf returns the node's edit buffer itself, not a copy, so a test can plant a cell there and then
// send the key that works on it.
struct PageEditorTest : EditorNodeTest {
    TeletextPage& Buf() { return PageEditBuffer(node); }
    int Cell(int row, int col) { return GetCell(Buf(), row, col); }
};

// The order of the checks matters: first the form of the number, then feed pages, then live pages,
// and the terminal last. Page 102 on 40 columns therefore gets the live page's refusal and not the
// one about the terminal.
TEST_F(PageEditorTest, RefusalsInOrder) {
    // Being in this set is enough for the refusal; no feed has to be built.
    FeedPageNumbers.insert(0x500);
    struct Case {
        std::string typed;
        std::string text;
        int64_t cols;
    };
    const Case cases[] = {
        {"0FF", "|12A page number is three characters, 100 to 8FF.", 80},
        {"900", "A page number is three characters", 80},
        {"12", "A page number is three characters", 80},
        {"1A 0", "A page number is three characters", 80},
        {"500", "500 is made from a live feed. (The feeds are in orvik.ini.)", 80},
        {"102", "102 is a live page: Orvik makes it.", 40},
        {"1a0", "The page editor needs an ANSI terminal of 80 x 25 or more.", 40},
    };
    for (const Case& k : cases) {
        node.cols = k.cols;
        // Each refusal leaves the node in state 0, so the question is set up again by hand for the
        // next case.
        node.state = kStatePageEditPick;
        node.step = kStepLine;
        h.Input(node, k.typed);
        const std::string out = Take();
        // An expected text that begins with a bar loses its first three characters, a colour code:
        // "|12A page" is searched for as "A page". Without a bar rfind gives npos, not 0, and the
        // whole text is used.
        EXPECT_NE(out.find(k.text.substr(k.text.rfind('|') == 0 ? 3 : 0)), std::string::npos)
            << k.typed << ": " << out;
        EXPECT_EQ(node.state, 0) << k.typed;
        EXPECT_EQ(Var(node, "next"), "76") << k.typed;
    }
}

// The number is read in either case, and the cursor begins on row 1, the topmost row it can reach.
TEST_F(PageEditorTest, NewPageOpensBlank) {
    Open("1a0");
    EXPECT_EQ(node.state, kStatePageEditor);
    EXPECT_EQ(Buf().page, 0x1A0);
    EXPECT_EQ(Buf().description, "Page 1A0");
    EXPECT_EQ(Buf().cycleSeconds, 8);
    EXPECT_EQ(Var(node, "peSubs"), "1");
    EXPECT_EQ(Var(node, "quiet"), "1");
    EXPECT_EQ(node.editorRow, 1);
    EXPECT_EQ(node.editorCol, 0);
}

TEST_F(PageEditorTest, CursorTypingAndDrawing) {
    Open("1a0");
    Keys({"UP", "LEFT"});
    EXPECT_EQ(node.editorRow, 1);
    EXPECT_EQ(node.editorCol, 0);
    Keys({"BS"});  // column 0 blanked, stays
    EXPECT_EQ(node.editorCol, 0);
    // The pound sign arrives as two UTF-8 bytes but fills one cell, with teletext code 23 hex.
    Keys({"H", "i", "£"});
    EXPECT_EQ(Cell(1, 0), 'H');
    EXPECT_EQ(Cell(1, 1), 'i');
    EXPECT_EQ(Cell(1, 2), 0x23);
    EXPECT_EQ(Var(node, "peDirty"), "1");
    Keys({"END", "x", "y"});  // column 39 overwritten, the cursor stays
    EXPECT_EQ(Cell(1, 39), 'y');
    EXPECT_EQ(node.editorCol, 39);
    // Row 24 is 23 steps below row 1, so thirty presses run into the lower limit.
    for (int i = 0; i < 30; ++i) Keys({"DOWN"});
    EXPECT_EQ(node.editorRow, 24);
    Keys({"ENTER"});
    EXPECT_EQ(node.editorRow, 24);
    EXPECT_EQ(node.editorCol, 0);
    // Attributes after TAB; x stores nothing; TAB TAB a space.
    Keys({"TAB", "R", "TAB", "x", "TAB", "TAB"});
    // TAB R stored 17 and moved on, TAB x did neither, and TAB TAB stored a space in column 1,
    // which puts the cursor on column 2.
    EXPECT_EQ(Cell(24, 0), 17);
    EXPECT_EQ(Cell(24, 1), 32);
    EXPECT_EQ(node.editorCol, 2);
    // Drawing: q on A gives 33, q twice on a space gives 32, a control code counts as 32.
    Keys({"F2"});
    // A capital letter isn't taken as a mosaic but as an empty one, 32; q then flips bit 1 and
    // gives 33. The cursor stays, so that one cell can be drawn with several keys.
    SetCell(Buf(), 24, 2, 'A');
    Keys({"q"});
    EXPECT_EQ(Cell(24, 2), 33);
    EXPECT_EQ(node.editorCol, 2);
    Keys({"RIGHT", "Q", "Q"});
    EXPECT_EQ(Cell(24, 3), 32);
    SetCell(Buf(), 24, 3, 7);
    Keys({"x", "S"});
    // The 7 counts as 32, and the two keys flip bits 64 and 8: 32 + 64 + 8 = 104. Capitals draw as
    // small letters do.
    EXPECT_EQ(Cell(24, 3), 32 ^ 64 ^ 8);
    Keys({"e", " "});  // letters other than the six type, a space is a space
    EXPECT_EQ(Cell(24, 3), 'e');
    EXPECT_EQ(Cell(24, 4), 32);
    Keys({"^G", "^Y"});
    EXPECT_EQ(Var(node, "peDraw"), "");
    // Column 0 held the 17 from TAB R, so the clearing reaches back to the start of the row and
    // not just onwards from the cursor.
    EXPECT_EQ(Cell(24, 0), 32);
}

TEST_F(PageEditorTest, LanguageCycleAndAnswers) {
    Open("1a0");
    // Set by hand to show that the language key also puts the region back to 0. Seven presses lead
    // once round the languages to 0.
    Buf().region = 1;
    for (int i = 0; i < 7; ++i) Keys({"^L"});
    EXPECT_EQ(Buf().language, 0);
    EXPECT_EQ(Buf().region, 0);
    Keys({"^F", "1A0 1B0"});
    EXPECT_EQ(node.state, kStatePageEditor);
    EXPECT_EQ(Buf().fastext[0], 0x1A0);
    EXPECT_EQ(Buf().fastext[1], 0x1B0);
    EXPECT_EQ(Buf().fastext[2], 0);
    // Two spaces leave an empty field between them: the second link is cleared and 1B0 moves to
    // the third.
    Keys({"^F", "1A0  1B0"});
    EXPECT_EQ(Buf().fastext[1], 0);
    EXPECT_EQ(Buf().fastext[2], 0x1B0);
    // A cycle time of 0 is refused and the old 8 stays. The description loses its control
    // character and the spaces at its ends.
    Keys({"^K", "50", "^O", "0", "^D", " My\x01 page "});
    EXPECT_EQ(Buf().accessLevel, 50);
    EXPECT_EQ(Buf().cycleSeconds, 8);
    EXPECT_EQ(Buf().description, "My page");
    // Letters as an access level count as 0 and replace the 50. A dollar sign marks hex, so $1E is
    // 30.
    Keys({"^K", "abc", "^O", "$1E"});
    EXPECT_EQ(Buf().accessLevel, 0);
    EXPECT_EQ(Buf().cycleSeconds, 30);
    // An ESC as the answer leaves the description alone.
    Keys({"^D", "\x1b"});
    EXPECT_EQ(Buf().description, "My page");
}

TEST_F(PageEditorTest, Level25Answers) {
    Open("1a0");
    struct Case {
        std::string name, answer;
        bool changed;
    };
    // The cases share one buffer, and the result says whether the answer changed it. The table
    // shows limits from both sides, 47 and 48 for l25d, and hex digits in either case. An empty
    // answer is refused for l25f but accepted for l25r.
    const Case cases[] = {
        {"l25t", "20 F80", true},  {"l25t", "15 F80", false}, {"l25t", "20 F8", false},
        {"l25t", "20 G80", false}, {"l25g", "7F", true},      {"l25g", "1F", false},
        {"l25g", "80", false},     {"l25a", "2e", true},      {"l25a", "0e", false},
        {"l25a", "2", false},      {"l25p", "ib", true},      {"l25f", "32", false},
        {"l25f", "", false},       {"l25d", "47", true},      {"l25d", "48", false},
        {"l25r", "", true},        {"l25s", "9", true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ApplyLevel25Answer(node, k.name, k.answer, nullptr), k.changed)
            << k.name << " " << k.answer;
    // The refused l25t answers that followed didn't disturb the entry the first one stored.
    EXPECT_EQ(Buf().clut[20], 0xF80);
    EXPECT_EQ(Buf().screenColour, 9);
    // ^V then a capital only redraws; the armed state is gone afterwards.
    Keys({"^V", "F"});
    EXPECT_EQ(node.state, kStatePageEditor);
    EXPECT_EQ(Var(node, "peL25"), "");
}

TEST_F(PageEditorTest, SaveWritesTheFileAndSubpagesComeAndGo) {
    Open("1a0");
    // TAB R stores 17. With drawing on, q and w then work on one cell: 32 + 1 + 2 = 35, the #
    // sign.
    Keys({"TAB", "R", "F2", "q", "w"});
    Keys({"^D", "News desk", "^F", "1B0 1C0", "^S"});
    const std::string file = ReadFile(pages + "P1A0.tti");
    EXPECT_NE(file.find("DE,News desk\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("PN,1A001\r\n"), std::string::npos);
    // A control code is written as ESC and the code plus 64, so 17 becomes Q. That cell, the # and
    // 38 spaces make the 40 columns.
    EXPECT_NE(file.find("OL,1,\x1bQ#" + std::string(38, ' ') + "\r\n"), std::string::npos) << file;
    // Links that aren't set are written as 8FF.
    EXPECT_NE(file.find("FL,1B0,1C0,8FF,8FF,8FF,8FF"), std::string::npos);
    EXPECT_TRUE(LogSaid("node 1: Sysop saved page 1A0 (" + pages + "P1A0.tti)"));
    EXPECT_EQ(Var(node, "peDirty"), "");
    // ^V f 5 and ^S add the enhancement lines.
    Keys({"^V", "f", "5", "^S"});
    EXPECT_NE(ReadFile(pages + "P1A0.tti").find("OL,26,"), std::string::npos);
    // A second subpage, stored, then deleted again.
    Keys({"^A"});
    // The buffer counts subpages from 0 while the file and the log count from 1, so this one is
    // PN,1A002 and "subpage 2". It takes over the description of the page it was added to.
    EXPECT_EQ(Buf().subpage, 1);
    EXPECT_EQ(Var(node, "peSubs"), "2");
    EXPECT_EQ(Buf().description, "News desk");
    Keys({"Z", "^S"});
    EXPECT_NE(ReadFile(pages + "P1A0.tti").find("PN,1A002"), std::string::npos);
    Keys({"^X", "y"});
    EXPECT_EQ(ReadFile(pages + "P1A0.tti").find("PN,1A002"), std::string::npos);
    EXPECT_TRUE(LogSaid("node 1: Sysop deleted page 1A0 subpage 2"));
    EXPECT_EQ(Buf().subpage, 0);
    EXPECT_EQ(CountSubpages(0x1A0), 1);
    // Deleting the only subpage deletes the file.
    Keys({"^X", "Y"});
    EXPECT_FALSE(std::filesystem::exists(pages + "P1A0.tti"));
    EXPECT_EQ(CountSubpages(0x1A0), 0);
    // Leaving: no changes leaves at once.
    Keys({"^Q"});
    EXPECT_EQ(node.state, kStateSysopMenu);
    EXPECT_EQ(Var(node, "quiet"), "");
}

TEST_F(PageEditorTest, AFileWithSeveralPagesKeepsThemAll) {
    std::ofstream(pages + "two.tti") << "DE,First\r\nPN,1A000\r\nOL,1,ONE\r\n"
                                     << "DE,Second\r\nPN,1A100\r\nOL,1,OTHER\r\n";
    ReloadPages();
    ASSERT_EQ(CountSubpages(0x1A1), 1);
    Open("1A0");
    // X overwrites the first letter of ONE. The save has to replace the lines of page 1A0 and copy
    // those of 1A1 through unchanged.
    Keys({"X", "^S"});
    std::string file = ReadFile(pages + "two.tti");
    EXPECT_NE(file.find("OL,1,XNE"), std::string::npos) << file;
    EXPECT_NE(file.find("OL,1,OTHER"), std::string::npos) << file;
    Keys({"^X", "Y"});
    file = ReadFile(pages + "two.tti");
    // The search text has no subpage digits, so it would find page 1A0 in whatever subpage, but
    // not PN,1A100, which is page 1A1.
    EXPECT_EQ(file.find("PN,1A0"), std::string::npos) << file;
    EXPECT_NE(file.find("OL,1,OTHER"), std::string::npos) << file;
    ASSERT_NE(FindSubpage(0x1A1, 0), nullptr);
    EXPECT_EQ(FindSubpage(0x1A1, 0)->description, "Second");
    EXPECT_EQ(CountSubpages(0x1A0), 0);
}

TEST_F(PageEditorTest, AFailedSaveSaysSoAndStays) {
    // A folder that bears the file's name makes the save fail, since it can't be opened for
    // writing.
    std::filesystem::create_directories(pages + "P1B0.tti");
    Open("1b0");
    Keys({"A"});
    // Throws away the output so far, so that the message found next must come from the save.
    Take();
    Keys({"^S"});
    EXPECT_NE(Take().find("It couldn't be saved."), std::string::npos);
    EXPECT_EQ(Var(node, "peDirty"), "1");
    // Yes means save and leave. As the save fails, the editor stays open with its text; an empty
    // answer also stays, and n leaves without saving.
    Keys({"^Q", "y"});
    EXPECT_NE(Take().find("It couldn't be saved."), std::string::npos);
    EXPECT_EQ(node.state, kStatePageEditor);
    EXPECT_EQ(Cell(1, 0), 'A');
    Keys({"^Q", ""});
    EXPECT_EQ(node.state, kStatePageEditor);
    Keys({"^Q", "n"});
    EXPECT_EQ(node.state, kStateSysopMenu);
}

TEST_F(PageEditorTest, OneKeySendsThreeRowsAndThePanel) {
    Open("1a0");
    // Letters mixed with colour codes, one cell in three, so that the full redraw used as the
    // measure is a busy one.
    for (int r = 1; r < 25; ++r)
        for (int c = 0; c < 40; ++c)
            SetCell(Buf(), r, c, (r * 7 + c) % 3 ? 'a' + (r + c) % 26 : 1 + r % 7);
    RedrawPageEditor(node);
    const std::string whole = Take();
    Keys({"A"});
    const std::string key = Take();
    EXPECT_LT(key.size() * 4, whole.size()) << key.size() << " of " << whole.size();
    // Rows 1 to 3 of the screen (page rows 0-2), not row 4.
    EXPECT_NE(key.find("\x1b[1;1H"), std::string::npos);
    EXPECT_NE(key.find("\x1b[3;1H"), std::string::npos);
    EXPECT_EQ(key.find("\x1b[4;1H"), std::string::npos);
}

TEST_F(PageEditorTest, Panel) {
    Open("1a0");
    Keys({"TAB"});
    const std::string tab = Take();
    EXPECT_NE(tab.find("Attribute: press a key"), std::string::npos);
    // The panel stands right of the 40 page columns, and its line is cleared from column 43 on.
    EXPECT_NE(tab.find("\x1b[17;43H\x1b[K"), std::string::npos);
    Keys({"x"});
    EXPECT_NE(Take().find("DRCS: characters of your own"), std::string::npos);
    struct Code {
        int code, set;
        std::string text;
    };
    // The six digits are bits 64, 16, 8, 4, 2 and 1, highest first, with bit 32 left out: 65 = 64
    // + 1 gives 100001. Codes that are neither printable nor a colour are named by their number if
    // they have no name of their own.
    const Code codes[] = {
        {13, 0, "double height"},
        {27, 0, "code 27"},
        {14, 0, "code 14"},
        {32, 0, "' ' / mosaic 000000"},
        {127, 0, "'■' / mosaic 111111"},
        {65, 0, "'A' / mosaic 100001"},
        {5, 0, "magent text"},
        {21, 0, "magent graphics"},
        {0, 0, "black text (2.5)"},
        {16, 0, "black graphics (2.5)"},
        {23, 0, "white graphics"},
        {0x23, 1, "'#' / mosaic 000011"},
        {0x40, 1, "'§' / mosaic 100000"},
    };
    for (const Code& c : codes) EXPECT_EQ(DescribeCellCode(c.code, c.set), c.text) << c.code;
    TeletextPage page;
    ClearPage(page, 0x100, 0);
    EXPECT_FALSE(IsGraphicsModeAt(page, 1, 0));
    SetCell(page, 1, 0, 18);
    SetCell(page, 1, 2, 0);
    SetCell(page, 1, 3, 16);
    SetCell(page, 1, 5, 2);
    SetCell(page, 1, 0 + 0, 18);
    EXPECT_FALSE(IsGraphicsModeAt(page, 1, 0));
    EXPECT_TRUE(IsGraphicsModeAt(page, 1, 1));
    EXPECT_TRUE(IsGraphicsModeAt(page, 1, 5));
    // A colour code works from the cell after it. The 18 in column 0 makes column 1 graphics, and
    // the 2 in column 5 leaves that cell graphics and turns column 6 back to text.
    EXPECT_FALSE(IsGraphicsModeAt(page, 1, 6));
}

}  // namespace

// The page viewer: its keys, the made-up pages, the layout on an 80 x 24 ANSI screen, the
// Mode 7 and plain forms, the sixel picture and RIPscrip forms, stepping between pages, and the
// carousel.
#include "teletext/viewer.h"

#include <gtest/gtest.h>

#include "support/node_harness.h"
#include "teletext/page_store.h"
#include "wiring/node_step.h"

namespace {

// Drives the page viewer as a caller would, with keys or typed lines going in through NodeHarness
// and the pending output bytes and node fields checked afterwards. SetUp fills PageStore with a
// small set of pages and puts a counter in place of the main menu's drawing. Most tests open a
// page, which throws the first drawing away, then send a key and take only what that key produced.
// Time moves only through the harness clock, so carousel tests can stop one millisecond short of a
// turn. Sixel, RIPscrip, Mode 7 and plain callers are set up through node fields and vars.
int64_t backShown = 0;

// The search goes on one character after each hit, so overlapping matches would count too.
int CountOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}
// Stands in for the main menu's show function, so leaving the viewer can be counted without
// drawing a menu.
void ShowBack(Node&) {
    ++backShown;
}

struct ViewerTest : ::testing::Test {
    // Must be declared before node: members are initialised in this order, and node is a reference
    // that h hands out.
    NodeHarness h;
    Node& node = h.Open();
    void SetUp() override {
        ClearPageStore();
        backShown = 0;
        ScreenTable[kStateMainMenu].show = ShowBack;
        node.ansi = 1;
        // Level 10 is below the 50 that page 300 asks for, which makes that page private to this
        // caller.
        node.level = 10;
        node.viewerReturn = kStateMainMenu;
        // Add can move the records when the vector grows, so index may be used only until the next
        // Add.
        TeletextPage& index = Add(0x100);
        // Red, green, yellow and cyan in that order. 555 is left out of the store on purpose, to
        // have a link to a missing page.
        index.fastext = {0x123, 0x199, 0x555, 0x102, 0, 0};
        // Holds a clear-screen sequence, to check that a description can't send escapes to the
        // caller.
        index.description = "The\x1b[2J index";
        // Three subpages, 0 to 2, with a two-second cycle: the carousel that most of the timing
        // tests use.
        for (int i = 0; i < 3; ++i) Add(0x123).cycleSeconds = 2;
        Add(0x1A0);
        Add(0x300, 50);
        WriteTextToPage(Add(0x200), 5, 0, "TWO HUNDRED");
    }
    void TearDown() override { ClearPageStore(); }
    // CountSubpages runs before ClearPage gives the new record its number, so it counts only the
    // earlier ones: the first record of a page becomes subpage 0, the next 1. The reference
    // returned is good until the next Add.
    TeletextPage& Add(int64_t number, int64_t level = 0) {
        PageStore.emplace_back();
        TeletextPage& p = PageStore.back();
        ClearPage(p, number, CountSubpages(number));
        p.accessLevel = level;
        return p;
    }
    // Empties the output buffer as well, so the next call returns only what was sent since this
    // one.
    std::string Take() {
        std::string out = NodeHarness::Pending(node);
        node.outLen = node.outSent = 0;
        return out;
    }
    // Discards the first drawing. A test that wants to see the page sends ENTER to have it drawn
    // again, or goes to the state itself.
    void Open(int64_t page = 0x100) {
        node.page = page;
        GoToState(node, kStateTeletext);
        Take();
    }
    // Each string is one whole key, so "F2" or "DOWN" is a single press and not two or four.
    void Keys(std::initializer_list<const char*> keys) {
        for (const char* k : keys) h.Input(node, k);
    }
};

TEST_F(ViewerTest, TypedDigits) {
    // Three digits make a page number. A leading 0 is dropped, so 0, 1, 2 leaves "12" waiting; 999
    // is refused and clears the digits; a letter such as A is no digit here.
    struct Case {
        std::initializer_list<const char*> keys;
        int64_t page;
        const char* digits;
    } cases[] = {
        {{"1", "2", "3"}, 0x123, ""}, {{"0"}, 0x100, ""},       {{"0", "1", "2"}, 0x100, "12"},
        {{"9", "9", "9"}, 0x100, ""}, {{"1", "A"}, 0x100, "1"}, {{"2", "BS"}, 0x100, ""},
    };
    for (const Case& c : cases) {
        Open();
        Keys(c.keys);
        EXPECT_EQ(node.page, c.page) << *c.keys.begin();
        EXPECT_EQ(node.typedDigits, c.digits) << *c.keys.begin();
    }
    Open();
    Keys({"1"});
    EXPECT_NE(Take().find("1__"), std::string::npos);
    Keys({"BS"});
    std::string out = Take();
    size_t prompt = out.find("Type a page number: ");
    ASSERT_NE(prompt, std::string::npos);
    // The first underscore after the prompt must begin a run of three, which shows that the typed
    // 1 was wiped and not merely followed by blanks.
    EXPECT_EQ(out.find("___", prompt), out.find('_', prompt));
}

TEST_F(ViewerTest, FastextNextPreviousAndSubpageKeys) {
    // Covers the edges as well: a colour key without a link stays put, "]" on the last subpage
    // wraps to 0 and "[" on the first wraps to 2.
    struct Case {
        int64_t from, subpage;
        const char* key;
        int64_t page, toSubpage;
    } cases[] = {
        {0x100, 0, "R", 0x123, 0}, {0x100, 0, "F2", 0x199, 0}, {0x100, 0, "y", 0x555, 0},
        {0x100, 0, "C", 0x102, 0}, {0x123, 0, "I", 0x100, 0},  {0x123, 0, "R", 0x123, 0},
        {0x123, 2, "]", 0x123, 0}, {0x123, 0, "[", 0x123, 2},  {0x123, 1, "DOWN", 0x123, 2},
        {0x100, 0, "+", 0x102, 0}, {0x102, 0, "-", 0x100, 0},  {0x1A0, 0, "N", 0x200, 0},
    };
    for (const Case& c : cases) {
        node.subpage = c.subpage;
        Open(c.from);
        // Set again after Open, so the key starts from the case's subpage whatever opening did to
        // it.
        node.subpage = c.subpage;
        Keys({c.key});
        EXPECT_EQ(node.page, c.page) << c.key << " from " << std::hex << c.from;
        EXPECT_EQ(node.subpage, c.toSubpage) << c.key;
    }
}

TEST_F(ViewerTest, GoingToAPageClearsHoldAndRevealButSubpageKeysKeepThem) {
    Open(0x123);
    // "]" comes last, so hold and reveal are already on when the subpage changes.
    Keys({"H", "?", "]"});
    EXPECT_EQ(node.hold, 1);
    EXPECT_EQ(node.reveal, 1);
    Keys({"I"});
    EXPECT_EQ(node.hold, 0);
    EXPECT_EQ(node.reveal, 0);
}

TEST_F(ViewerTest, TheLinksLineShowsOnlyTheNewPagesLinks) {
    node.cols = 80;
    node.rows = 24;
    Add(0x400).fastext = {0x401, 0, 0, 0, 0, 0};
    Open(0x100);
    // The index has four links; page 400 one; page 200 none; a missing page its own two.
    struct Case {
        int64_t page;
        const char* links;
    } cases[] = {{0x400, "401 "}, {0x200, ""}, {0x777, "100 102 "}};
    for (const Case& c : cases) {
        // Moves from page to page without reopening, so links left over from the page before would
        // show up in the comparison.
        GoToPage(node, c.page);
        const std::string out = Take();
        const size_t at = out.find("\x1b[15;44H");
        ASSERT_NE(at, std::string::npos) << c.page;
        // Erasing to the end of the line is what removes a longer list of links from the page
        // before, so a missing sequence fails the test.
        const size_t end = out.find("\x1b[K", at);
        ASSERT_NE(end, std::string::npos) << c.page;
        // The cursor sequence searched for is 8 bytes long, hence at + 8.
        std::string shown = out.substr(at + 8, end - at - 8);
        // Only the text, without its colours.
        std::string text;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] == '\x1b') {
                while (i < shown.size() && shown[i] != 'm') ++i;
                // i stands on the closing "m" here, and the loop's own step moves past it.
                continue;
            }
            text += shown[i];
        }
        EXPECT_EQ(text, c.links) << c.page;
    }
}

TEST_F(ViewerTest, AnEightyByTwentyFourScreenLayout) {
    node.cols = 80;
    node.rows = 24;
    node.page = 0x100;
    // Goes to the state directly because Open would discard the first drawing, which is what this
    // test reads.
    GoToState(node, kStateTeletext);
    std::string out = Take();
    EXPECT_EQ(node.step, kStepKey);
    EXPECT_EQ(Var(node, "quiet"), "1");
    EXPECT_EQ(Var(node, "ttW"), "40");
    EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
    EXPECT_NE(out.find("\x1b[24;1H"), std::string::npos);  // page row 23
    EXPECT_EQ(out.find("\x1b[25;1H\x1b[0;"), std::string::npos);
    for (int row = 2; row <= 13; ++row)
        if (row != 4 && row != 6) {
            EXPECT_NE(out.find("\x1b[" + std::to_string(row) + ";44H"), std::string::npos) << row;
        }
    EXPECT_EQ(out.find("\x1b[14;44H"), std::string::npos);
    size_t fastext = out.find("\x1b[15;44H");
    ASSERT_NE(fastext, std::string::npos);
    EXPECT_NE(out.find("123 ", fastext), std::string::npos);
    EXPECT_NE(out.find("open in edit.tf"), std::string::npos);
    // The description's escape never reaches the caller.
    EXPECT_NE(out.find("The[2J index"), std::string::npos);
    EXPECT_EQ(out.find("The\x1b"), std::string::npos);
    // The cursor is parked last; the sequence is 7 bytes long. A 24-line terminal holds it at its
    // bottom line.
    EXPECT_EQ(out.substr(out.size() - 7), "\x1b[25;1H");
    // Link variables hold the page number in decimal: 0x123 is stored as "291".
    EXPECT_EQ(Var(node, "link0"), std::to_string(0x123));
    EXPECT_EQ(Var(node, "subs"), "1");
}

TEST_F(ViewerTest, AWideLeftPanelLeavesNoRoomForTheStatus) {
    TeletextPage& p = Add(0x400);
    p.level25 = 1;
    // Adds 16 columns to the usual 40, giving the 56 checked below, so the status panel would
    // start at column 60.
    p.leftPanelColumns = 16;
    node.cols = 80;
    Open(0x400);
    EXPECT_EQ(Var(node, "ttW"), "56");
    Keys({"ENTER"});
    std::string out = Take();
    EXPECT_EQ(out.find("Type a page number"), std::string::npos);
    // From column 60 an 80-column screen leaves 21 columns, too few for the panel; 86 columns
    // leave 27, which is enough.
    node.cols = 86;
    Keys({"ENTER"});
    EXPECT_NE(Take().find("\x1b[5;60H"), std::string::npos);
}

TEST_F(ViewerTest, MissingAndPrivatePagesAreMadeUpWithLinksHome) {
    struct Case {
        int64_t page;
        const char* title;
        const char* line;
    } cases[] = {
        {0x555, "Page 555 not found", "Try 100 for the index, or"},
        {0x300, "Page 300 is private", "It's for a closed user group:"},
    };
    for (const Case& c : cases) {
        Open(c.page);
        Keys({"ENTER"});
        std::string out = Take();
        EXPECT_NE(out.find(c.title), std::string::npos) << c.title;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.title;
        EXPECT_EQ(Var(node, "link0"), std::to_string(0x100));
        EXPECT_EQ(Var(node, "link1"), std::to_string(0x102));
        EXPECT_EQ(Var(node, "link2"), "0");
        EXPECT_EQ(Var(node, "subs"), "1");
        // Green follows link1, so the made-up links work as keys and are not just shown.
        Keys({"G"});
        EXPECT_EQ(node.page, 0x102);
    }
}

TEST_F(ViewerTest, QuitShowsTheCursorAndGoesBack) {
    for (const char* key : {"q", "ESC"}) {
        Open();
        Keys({key});
        EXPECT_EQ(node.state, kStateMainMenu);
        EXPECT_NE(Take().find("\x1b[?25h"), std::string::npos);
    }
    // Once for each of the two keys; SetUp had set the count to 0.
    EXPECT_EQ(backShown, 2);
}

TEST_F(ViewerTest, EditorLinkKey) {
    Open();
    Keys({"E"});
    std::string out = Take();
    EXPECT_NE(out.find("\x1b[26;1H"), std::string::npos);
    EXPECT_NE(out.find("https://edit.tf/#0:"), std::string::npos);
}

TEST_F(ViewerTest, Mode7CallersGetThePageCodes) {
    node.ansi = 0;
    node.family = kFamilyMode7;
    TeletextPage& p = Add(0x250);
    // 0x0D is a carriage return if sent as it is, so control codes go out with the top bit set:
    // 0x8D.
    SetCell(p, 5, 3, 0x0D);
    // 0x18 conceals the text after it. With reveal on, a space goes out in its place and the text
    // shows.
    SetCell(p, 6, 0, 0x18);
    for (int reveal = 0; reveal < 2; ++reveal) {
        node.reveal = reveal;
        node.page = 0x250;
        Take();
        ShowCurrentPage(node, true);
        std::string out = Take();
        // The length is given because the string contains zero bytes, at which a plain literal
        // would end.
        size_t at = out.find(std::string("\x1f\x00\x00", 3));
        ASSERT_NE(at, std::string::npos);
        std::string rows = out.substr(at);
        // Each of 25 rows starts with three bytes, 0x1F, column and row. The cells add 999 and not
        // 1000: the last one is left out, as printing in the bottom right corner would scroll the
        // screen.
        ASSERT_EQ(rows.size(), 25u * 3 + 999u);
        // A row takes 3 + 40 = 43 bytes, so row 5 starts at byte 215, and cell c of a row is 3 + c
        // bytes further on.
        EXPECT_EQ(rows.substr(5 * 43, 3), std::string("\x1f\x00\x05", 3));
        EXPECT_EQ(static_cast<uint8_t>(rows[5 * 43 + 3 + 3]), 0x8D);
        EXPECT_EQ(static_cast<uint8_t>(rows[6 * 43 + 3]), reveal ? 0x20 : 0x98);
    }
    EXPECT_EQ(node.step == kStepLine, false);
}

TEST_F(ViewerTest, PlainCallersReadLinesAndTypeAPageNumber) {
    node.ansi = 0;
    Open(0x200);
    node.page = 0x200;
    ShowCurrentPage(node, true);
    std::string out = Take();
    EXPECT_NE(out.find("TWO HUNDRED\r\n"), std::string::npos);
    EXPECT_NE(out.find("Page (Q to quit): "), std::string::npos);
    EXPECT_EQ(node.step, kStepLine);
    // The cases run on from each other: 1a0 is reached first, and the refused or empty lines after
    // it must leave the caller there.
    struct Case {
        const char* line;
        int64_t page;
    } cases[] = {{"1a0", 0x1A0}, {"999", 0x1A0}, {"", 0x1A0}, {"abc", 0x1A0}, {"200", 0x200}};
    for (const Case& c : cases) {
        h.Input(node, c.line);
        EXPECT_EQ(node.page, c.page) << c.line;
        EXPECT_NE(Take().find("Page (Q to quit): "), std::string::npos) << c.line;
    }
    h.Input(node, "q");
    EXPECT_EQ(node.state, kStateMainMenu);
}

// Some expected pages, such as 102, 410 and 888, have no record from SetUp; the viewer still
// counts them as pages to stop at.
TEST_F(ViewerTest, NextVisiblePageSkipsHexLookingAndHiddenNumbers) {
    struct Case {
        int64_t start;
        int step;
        int64_t level;
        int64_t expected;
    } cases[] = {
        {0x199, 1, 10, 0x200},  // 0x19A-0x1FF skipped, 0x1A0 too
        {0x200, 1, 10, 0x410},  // 0x300 is above level 10
        {0x200, 1, 50, 0x300},
        {0x100, -1, 10, 0x888},  // wraps and walks down to the last live page
        {0x888, 1, 10, 0x100},
        {0x123, -1, 10, 0x102},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextVisiblePage(c.start, c.step, c.level), c.expected) << std::hex << c.start;
    ClearPageStore();
    // With an empty store the next number is returned as it is, without a search for a page to
    // stop at.
    EXPECT_EQ(NextVisiblePage(0x150, 1, 10), 0x151);
}

TEST_F(ViewerTest, CarouselTurnsEveryCycleUnlessHeld) {
    Open(0x123);
    EXPECT_EQ(Var(node, "cycle"), "2");
    // One millisecond short of the two-second cycle; the next Advance completes it.
    h.Advance(1999);
    CycleSubpages(node);
    EXPECT_EQ(node.subpage, 0);
    h.Advance(1);
    CycleSubpages(node);
    EXPECT_EQ(node.subpage, 1);
    h.Advance(2000);
    CycleSubpages(node);
    h.Advance(2000);
    CycleSubpages(node);
    EXPECT_EQ(node.subpage, 0);  // back to the first after the third
    node.hold = 1;
    h.Advance(5000);
    CycleSubpages(node);
    EXPECT_EQ(node.subpage, 0);
    // INT64_MAX stands for "no turn due", so a held page doesn't wake the loop.
    EXPECT_EQ(CarouselDueMs(node), INT64_MAX);
}

TEST_F(ViewerTest, PictureCarouselsTurnOneAtATime) {
    Node& other = h.Open();
    for (Node* n : {&node, &other}) {
        n->ansi = 1;
        n->level = 10;
        n->vars["sixel"] = "1";
        n->page = 0x123;
        GoToState(*n, kStateTeletext);
    }
    h.Advance(5000);
    CycleSubpages(node);
    EXPECT_EQ(node.subpage, 1);
    // Both were due; the second waits the spacing out, and the loop is told when.
    EXPECT_EQ(CarouselDueMs(other), node.lastCycleMs + 2);
    CycleSubpages(other);
    // In the same millisecond as the first caller's turn nothing happens for the second; after 2
    // ms it turns.
    EXPECT_EQ(other.subpage, 0);
    h.Advance(2);
    CycleSubpages(other);
    EXPECT_EQ(other.subpage, 1);
}

TEST_F(ViewerTest, TheLoopWakesWhenTheCarouselIsDue) {
    struct Case {
        int64_t page, afterDrawMs;
    };
    // The carousel's own two seconds, half a minute for a single page, the clock every cycle.
    for (const Case& c : {Case{0x123, 2000}, Case{0x200, 30000}, Case{0x199, 1000}}) {
        Open(c.page);
        EXPECT_EQ(CarouselDueMs(node), node.lastCycleMs + c.afterDrawMs) << std::hex << c.page;
        // The node's own due time must agree with the carousel's, or the loop would sleep past the
        // turn.
        EXPECT_EQ(NodeNextDueMs(node), node.lastCycleMs + c.afterDrawMs) << std::hex << c.page;
    }
}

TEST_F(ViewerTest, SinglePagesRedrawEveryThirtySecondsAndTheClockEveryCycle) {
    Open(0x200);
    h.Advance(29999);
    Take();
    CycleSubpages(node);
    EXPECT_TRUE(Take().empty());
    h.Advance(1);
    CycleSubpages(node);
    EXPECT_NE(Take().find("TWO HUNDRED"), std::string::npos);
    Open(0x199);
    h.Advance(1000);
    CycleSubpages(node);
    EXPECT_FALSE(Take().empty());
    // A cycle no clock could count in milliseconds never turns the page.
    Open(0x123);
    // The largest 64-bit number of seconds: multiplied by 1000 it no longer fits, and a wrapped
    // value could look like a cycle that has already run out.
    node.vars["cycle"] = "9223372036854775807";
    h.Advance(100000000);
    CycleSubpages(node);
    EXPECT_EQ(node.subpage, 0);
    EXPECT_TRUE(Take().empty());
    // Plain callers have no carousel.
    node.ansi = 0;
    // Back to a cycle that is long over after 100 seconds, so the silence can only come from the
    // caller having no ANSI.
    node.vars["cycle"] = "2";
    h.Advance(100000);
    CycleSubpages(node);
    EXPECT_TRUE(Take().empty());
}

}  // namespace

TEST_F(ViewerTest, SixelCallersSeePicturesUntilTheyPressV) {
    const std::string kPicture = "\x1bP0;1;0q";
    node.cols = 80;
    node.rows = 24;
    node.vars["sixel"] = "1";
    node.vars["cellW"] = "8";
    node.vars["cellH"] = "16";
    Open();
    // 40 cells of 10 pixels on 8-pixel character cells cover 50 columns.
    EXPECT_EQ(Var(node, "ttW"), "50");
    Keys({"ENTER"});
    std::string out = Take();
    EXPECT_EQ(CountOf(out, kPicture), 1);
    // The picture is placed at the top left before the panel, which now starts at column 50 + 4 =
    // 54.
    EXPECT_LT(out.find("\x1b[1;1H" + kPicture), out.find("\x1b[2;54H"));
    EXPECT_NE(out.find("pictures off"), std::string::npos);

    Keys({"V"});
    out = Take();
    EXPECT_EQ(out.find(kPicture), std::string::npos);
    EXPECT_EQ(Var(node, "ttW"), "40");
    EXPECT_NE(out.find("\x1b[2;44H"), std::string::npos);
    EXPECT_NE(out.find("pictures on"), std::string::npos);
    Keys({"V"});
    EXPECT_EQ(CountOf(Take(), kPicture), 1);

    // A wider screen gives wider cells: the picture is drawn again on a cleared screen.
    node.cols = 132;
    // The index has one subpage, so this key keeps the page and only causes a drawing at the new
    // width.
    Keys({"]"});
    out = Take();
    EXPECT_EQ(CountOf(out, kPicture), 2);
    EXPECT_LT(out.find("\x1b[2J"), out.rfind(kPicture));
    // 55 columns of 8 pixels are 440, which is 40 cells of 11 pixels, one pixel wider than before.
    EXPECT_EQ(Var(node, "ttW"), "55");
}

TEST_F(ViewerTest, RipCallersGetTheDrawingWithoutThePanel) {
    node.vars["rip"] = "1540";
    node.vars["sixel"] = "1";  // RIPscrip wins over pictures
    Open();
    Keys({"ENTER"});
    std::string out = Take();
    // "|*" is the RIPscrip command that resets the windows, so finding it means a drawing was
    // started.
    EXPECT_NE(out.find("!|*"), std::string::npos);
    EXPECT_EQ(out.find("\x1bP0;1;0q"), std::string::npos);
    EXPECT_EQ(out.find("Type a page number"), std::string::npos);
    EXPECT_EQ(Var(node, "ripWin"), "1");
    // Typed digits and hold have no panel to show in.
    Keys({"1", "H"});
    EXPECT_EQ(Take(), "");
    // A mouse click on the red quarter arrives as R.
    Keys({"R"});
    EXPECT_EQ(node.page, 0x123);
    EXPECT_NE(Take().find("!|*"), std::string::npos);

    // With RIPscrip turned off the picture and its panel come back.
    node.vars["ripOff"] = "1";
    Keys({"ENTER"});
    out = Take();
    // "|1M" defines a RIPscrip mouse field; none may be sent once the caller has turned RIPscrip
    // off.
    EXPECT_EQ(out.find("|1M00"), std::string::npos);
    EXPECT_NE(out.find("\x1bP0;1;0q"), std::string::npos);
    EXPECT_NE(out.find("Type a page number"), std::string::npos);
}

// The pager screen: pages by the node's rows, its keys, its prompts and the way back.
#include "terminal/pager.h"

#include <gtest/gtest.h>

#include "support/node_harness.h"
#include "terminal/output.h"
#include "terminal/rip.h"

namespace {

// Drives the pager through a harness node: tests fill pagerLines, enter the pager and, where
// needed, feed it keys by name, then check the bytes written and the node's state, step and
// position. Take empties the output, so a check sees just what was written since the last Take.
// Expected pages rest on the harness node showing 20 lines, except where a test sets rows itself.
// Prompts are compared in raw pipe form through the node's prompt variable.
constexpr const char* kMorePrompt = "|08[|15Enter|08] more  [|15B|08]ack  [|15Q|08]uit |07";
constexpr const char* kDonePrompt = "|08[|15Enter|08] done  [|15B|08]ack |07";
constexpr int64_t kBack = 10;

// The return state's screen, swapped in so the way back can be seen.
int64_t backShown = 0;
void ShowBack(Node&) {
    ++backShown;
}

struct PagerTest : ::testing::Test {
    NodeHarness h;
    // Must stay below h: members are initialised in declaration order, and this one calls Open on
    // h.
    Node& node = h.Open();
    void SetUp() override {
        // The counter and ScreenTable both outlive a single test, so they are set again before
        // each one.
        backShown = 0;
        ScreenTable[kBack].show = ShowBack;
    }

    std::string Take() {
        std::string out = NodeHarness::Pending(node);
        node.outLen = node.outSent = 0;
        return out;
    }
    void Fill(int64_t count) {
        node.pagerLines.clear();
        for (int64_t i = 1; i <= count; ++i) AddPagerLine(node, "line " + std::to_string(i));
    }
    // The numbers of the lines on the page just shown, checked to be one run first..last.
    void ExpectPage(const std::string& out, int64_t first, int64_t last) {
        for (int64_t i = first; i <= last; ++i)
            EXPECT_NE(out.find("line " + std::to_string(i) + "\r\n"), std::string::npos) << i;
        EXPECT_EQ(out.find("line " + std::to_string(first - 1) + "\r\n"), std::string::npos);
        EXPECT_EQ(out.find("line " + std::to_string(last + 1) + "\r\n"), std::string::npos);
    }
    void ExpectInPager(int64_t pos, const char* prompt) {
        EXPECT_EQ(node.state, kStatePager);
        EXPECT_EQ(node.step, kStepKey);
        EXPECT_EQ(node.pagerPos, pos);
        EXPECT_EQ(Var(node, "prompt"), prompt);
    }
};

// With 45 lines and pages of 20, pages start at 0, 20 and 40. From 20 the page ends at 40 and five
// lines remain, so the prompt offers more; from 40 it would reach 60, past the count, so the
// prompt turns to done and Enter leaves.
TEST_F(PagerTest, PagesALongListAndReturns) {
    Fill(45);
    OpenPager(node, "Users", kBack);
    std::string out = Take();
    EXPECT_NE(out.find("Users"), std::string::npos);
    ExpectPage(out, 1, 20);
    EXPECT_NE(out.find("[Enter] more  [B]ack  [Q]uit "), std::string::npos);
    ExpectInPager(0, kMorePrompt);
    EXPECT_EQ(node.pagerTitle, "Users");
    EXPECT_EQ(node.pagerReturn, kBack);

    h.Input(node, "ENTER");
    ExpectPage(Take(), 21, 40);
    ExpectInPager(20, kMorePrompt);

    h.Input(node, "ENTER");
    out = Take();
    ExpectPage(out, 41, 45);
    EXPECT_NE(out.find("[Enter] done  [B]ack "), std::string::npos);
    ExpectInPager(40, kDonePrompt);

    h.Input(node, "ENTER");
    EXPECT_EQ(node.state, kBack);
    EXPECT_EQ(backShown, 1);
    EXPECT_EQ(node.pagerLines.size(), 45u);  // left for the next screen to empty
}

TEST_F(PagerTest, PageLengthFollowsRows) {
    // Four rows are kept from the list, with a floor of five lines: 25 rows give 21, 10 give 6,
    // and both 3 and 0 give 5.
    const std::pair<int64_t, int64_t> cases[] = {{24, 20}, {25, 21}, {10, 6},
                                                 {9, 5},   {3, 5},   {0, 5}};
    for (auto [rows, length] : cases) {
        node.rows = rows;
        EXPECT_EQ(PagerPageLength(node), length) << rows;
        // 100 lines outrun every length in the table, so a page that is one line too long would be
        // caught.
        Fill(100);
        OpenPager(node, "T", kBack);
        ExpectPage(Take(), 1, length);
    }
}

TEST_F(PagerTest, ForwardKeys) {
    for (const char* key : {"ENTER", " ", "N", "n", "DOWN", "PGDN"}) {
        Fill(45);
        // Opening puts the position back to 0, so the 20 left by the previous key does not carry
        // over.
        OpenPager(node, "T", kBack);
        Take();
        h.Input(node, key);
        ExpectPage(Take(), 21, 40);
        ExpectInPager(20, kMorePrompt);
    }
    // On the last page every forward key leaves.
    for (const char* key : {"ENTER", " ", "N", "n", "DOWN", "PGDN"}) {
        Fill(3);
        OpenPager(node, "T", kBack);
        h.Input(node, key);
        EXPECT_EQ(node.state, kBack) << key;
    }
}

TEST_F(PagerTest, BackKeys) {
    for (const char* key : {"B", "b", "UP", "PGUP"}) {
        Fill(45);
        OpenPager(node, "T", kBack);
        h.Input(node, "ENTER");
        h.Input(node, "ENTER");
        Take();
        h.Input(node, key);
        ExpectPage(Take(), 21, 40);
        ExpectInPager(20, kMorePrompt);
        // Not below the first line, and on the first page it draws that page again.
        node.pagerPos = 5;
        // 5 - 20 would be -15, so the position stops at 0.
        h.Input(node, key);
        ExpectInPager(0, kMorePrompt);
        Take();
        h.Input(node, key);
        ExpectPage(Take(), 1, 20);
        ExpectInPager(0, kMorePrompt);
    }
}

TEST_F(PagerTest, QuitKeysLeaveFromAnyPage) {
    for (const char* key : {"Q", "q", "ESC"}) {
        Fill(45);
        OpenPager(node, "T", kBack);
        h.Input(node, "PGDN");
        h.Input(node, key);
        EXPECT_EQ(node.state, kBack) << key;
        // Leaving does not reset the position: PGDN moved it to 20 and it stays there.
        EXPECT_EQ(node.pagerPos, 20);
    }
}

TEST_F(PagerTest, OtherKeysDoNothing) {
    Fill(45);
    OpenPager(node, "T", kBack);
    Take();
    // "ENTERX" and "qq" show that a key has to match as a whole, not by how it begins. An ignored
    // key does not even redraw the page.
    for (const char* key : {"X", "LEFT", "F2", "?", "", "ENTERX", "qq"}) {
        h.Input(node, key);
        EXPECT_EQ(Take(), "") << key;
        ExpectInPager(0, kMorePrompt);
    }
}

TEST_F(PagerTest, EmptyListShowsNothingToShow) {
    node.pagerLines.clear();
    OpenPager(node, "Who is on", kBack);
    const std::string out = Take();
    EXPECT_NE(out.find("  (nothing to show)\r\n"), std::string::npos);
    ExpectInPager(0, kDonePrompt);
    h.Input(node, "ENTER");
    EXPECT_EQ(node.state, kBack);
}

// The boundary between the prompts: 20 lines are used up by the first page, while a 21st leaves
// one to show.
TEST_F(PagerTest, ExactlyOnePageShowsDone) {
    Fill(20);
    OpenPager(node, "T", kBack);
    ExpectPage(Take(), 1, 20);
    ExpectInPager(0, kDonePrompt);
    Fill(21);
    OpenPager(node, "T", kBack);
    ExpectInPager(0, kMorePrompt);
}

TEST_F(PagerTest, ShrunkListStartsAtItsLastLine) {
    Fill(10);
    node.pagerTitle = "Log";
    node.pagerReturn = kBack;
    node.pagerPos = 50;
    GoToState(node, kStatePager);
    ExpectPage(Take(), 10, 10);
    ExpectInPager(9, kDonePrompt);
    // A position below the first line starts at the first.
    node.pagerPos = -3;
    GoToState(node, kStatePager);
    ExpectPage(Take(), 1, 10);
    ExpectInPager(0, kDonePrompt);
    // An empty list keeps a far position without arithmetic past its end.
    node.pagerLines.clear();
    node.pagerPos = INT64_MAX;
    GoToState(node, kStatePager);
    EXPECT_NE(Take().find("(nothing to show)"), std::string::npos);
    EXPECT_EQ(Var(node, "prompt"), kDonePrompt);
    h.Input(node, "B");
    // Drawing left the position at INT64_MAX, and B takes one page of 20 from it. Adding a page to
    // find the end would have overflowed.
    ExpectInPager(INT64_MAX - 20, kDonePrompt);
}

TEST_F(PagerTest, LinesAreRenderedPipeText) {
    node.ansi = 1;
    node.pagerLines = {"|14Hi"};
    OpenPager(node, "T", kBack);
    const std::string out = Take();
    // Pipe colour 14 becomes a reset (0), then bold (1) and yellow (33) on black (40).
    EXPECT_NE(out.find("\x1b[0;1;33;40mHi\r\n"), std::string::npos);
    // Plain mode: the same page with no escape sequence at all.
    SetPlainMode(node, true);
    // Discards anything the mode switch wrote, so the search for escapes covers the pager's page
    // alone.
    Take();
    OpenPager(node, "T", kBack);
    const std::string plain = Take();
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    EXPECT_NE(plain.find("Hi\r\n"), std::string::npos);
}

TEST_F(PagerTest, RipTerminalGetsTheFrame) {
    ResetRipCommandLine();
    node.vars["rip"] = "154000";
    Fill(3);
    OpenPager(node, "Help: keys", kBack);
    const std::string out = Take();
    EXPECT_NE(out.find("|@0C0BHelp: keys\r\n"), std::string::npos);
    ExpectPage(out, 1, 3);
    EXPECT_EQ(Var(node, "ripFrame"), "1");
    // An empty queue shows that the frame's commands were all sent and none is left to mix with
    // later output.
    EXPECT_EQ(RipCommandLine, "");
}

}  // namespace

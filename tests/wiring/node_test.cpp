// The node table and the screen-state helpers.
#include "core/node.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "support/node_harness.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {
// The count outlives a test, so each test that installs CountingShow sets it back to 0 before it
// moves a node.
int showCalls = 0;
void CountingShow(Node&) {
    ++showCalls;
}
std::string lastInput;
void RecordingInput(Node&, const std::string& text) {
    lastInput = text;
}
}  // namespace

// Numbers start at 1, which leaves 0 free to mean that the table is full. A refused call gets
// nullptr and must leave no entry in the connection map either.
TEST(NodeTable, TakesTheLowestFreeNumberWithinMaxNodes) {
    NodeHarness h;
    BoardSettings.max_nodes = 4;
    Node& a = h.Open();
    Node& b = h.Open();
    Node& c = h.Open();
    Node& d = h.Open();
    EXPECT_EQ(a.number, 1);
    EXPECT_EQ(d.number, 4);
    EXPECT_EQ(CountActiveNodes(), 4);
    EXPECT_EQ(FreeNodeSlot(), 0);
    EXPECT_EQ(AllocateNode(kConnTelnet, 999, "x", "telnet"), nullptr);  // 5..64 stay unused
    EXPECT_EQ(NodeByConnection.count("999"), 0u);

    // With 3 closed and 1, 2 and 4 still busy, the next call gets 3: a hole is filled before
    // anything else.
    CloseNode(c);
    EXPECT_EQ(FreeNodeSlot(), 3);
    EXPECT_EQ(h.Open().number, 3);
    (void)b;

    BoardSettings.max_nodes = 500;  // never past the table
    // Four nodes are open already, so 60 of these 70 calls fill the slots 5 to 64 and the last ten
    // are refused.
    for (int i = 0; i < 70; ++i) AllocateNode(kConnRaw, 0, "x", "raw");
    EXPECT_EQ(CountActiveNodes(), 64);
}

TEST(NodeTable, ANewCallInheritsNothingOfTheOldOne) {
    NodeHarness h;
    // Set before the first call, so the page checked at the end has to come from the setting and
    // not from a zeroed field.
    BoardSettings.start_page = 0x200;
    Node& old = h.Open();
    // Copied before the close, because the slot's own field need not keep its value afterwards.
    Connection oldConnection = old.connection;
    old.vars["uid"] = "5";
    old.notices.push_back("hi");
    old.editorLines.push_back("text");
    // The buffer and outCap are grown together, as they would be after a large output; the next
    // call must find both back at 8192.
    old.outBuf.resize(100000);
    old.outCap = 100000;
    old.fg = 3;
    old.room = "kitchen";
    old.handle = "Bob";
    old.userId = 5;
    CloseNode(old);
    EXPECT_FALSE(Nodes[1].inUse);
    EXPECT_EQ(NodeByConnection.count(std::to_string(oldConnection)), 0u);

    Node& fresh = h.Open(kConnTelnet, "10.0.0.9", "telnet");
    EXPECT_EQ(fresh.number, 1);
    EXPECT_TRUE(fresh.vars.empty());
    EXPECT_TRUE(fresh.notices.empty());
    EXPECT_TRUE(fresh.editorLines.empty());
    EXPECT_EQ(fresh.outBuf.size(), 8192u);
    EXPECT_EQ(fresh.outCap, 8192);
    EXPECT_EQ(fresh.fg, 7);
    EXPECT_EQ(fresh.bg, 0);
    EXPECT_EQ(fresh.room, "lobby");
    EXPECT_EQ(fresh.handle, "");
    EXPECT_EQ(fresh.userId, 0);
    EXPECT_EQ(fresh.page, 0x200);
    EXPECT_EQ(fresh.state, 0);
    EXPECT_EQ(fresh.step, kStepNone);
    // The harness's clock has not been advanced in this test, so both times must equal the current
    // tick exactly.
    EXPECT_EQ(fresh.connectedMs, h.tick);
    EXPECT_EQ(fresh.lastInputMs, h.tick);
    EXPECT_EQ(fresh.address, "10.0.0.9");
    EXPECT_EQ(NodeByConnection.at(std::to_string(fresh.connection)), 1);
}

TEST(NodeTable, ScreenSizeAndColoursByKind) {
    NodeHarness h;
    struct Case {
        int64_t kind;
        int64_t cols, cap;
    } cases[] = {{kConnTelnet, 80, 0},      {kConnViewdata, 40, 0}, {kConnMinitel, 40, 0},
                 {kConnWebTerminal, 80, 2}, {kConnSsh, 80, 0},      {kConnSerial, 80, 0}};
    for (const auto& c : cases) {
        // No node is closed between rounds, so all six calls are open at once when the map is
        // counted after the loop.
        Node& n = h.Open(c.kind);
        EXPECT_EQ(n.cols, c.cols) << c.kind;
        EXPECT_EQ(n.rows, 24) << c.kind;
        EXPECT_EQ(n.colourCap, c.cap) << c.kind;
        EXPECT_EQ(n.colourMode, c.cap) << c.kind;
        EXPECT_EQ(n.hotkeys, 1);
        EXPECT_EQ(n.fse, 1);
        EXPECT_EQ(n.colourOn, 1);
    }
    // A serial call has no connection and so no map entry.
    EXPECT_EQ(NodeByConnection.size(), 5u);
}

TEST(ScreenTable, HasTheRightEntriesAndHelpTopics) {
    NodeHarness h;
    for (int s : {13, 40, 115, 42, 60}) {
        EXPECT_EQ(ScreenTable[s].show, nullptr) << s;
        EXPECT_EQ(ScreenTable[s].input, nullptr) << s;
    }
    // State 0 draws nothing of its own: PressAKey leaves a node there, and the input handler takes
    // the key and moves it on.
    EXPECT_EQ(ScreenTable[0].show, nullptr);
    EXPECT_NE(ScreenTable[0].input, nullptr);
    EXPECT_NE(ScreenTable[1].show, nullptr);
    EXPECT_EQ(ScreenTable[3].show, nullptr);   // input only
    EXPECT_EQ(ScreenTable[9].input, nullptr);  // show only
    EXPECT_EQ(ScreenTable[110].show, nullptr);
    EXPECT_NE(ScreenTable[110].input, nullptr);
    std::map<int, std::string> topics = {
        {15, "areas"},     {16, "areas"},  {17, "reader"},   {24, "mail"},    {25, "mail"},
        {31, "oneliners"}, {33, "polls"},  {34, "polls"},    {38, "files"},   {39, "files"},
        {46, "qwk"},       {49, "doors"},  {61, "settings"}, {69, "events"},  {90, "search"},
        {91, "following"}, {99, "boards"}, {101, "boards"},  {112, "orvlink"}};
    // Going through the whole table, and not just the listed states, also catches a help topic
    // given to a screen that should have none.
    for (int s = 0; s < kScreenStates; ++s) {
        auto it = topics.find(s);
        EXPECT_EQ(ScreenTable[s].help, it == topics.end() ? "" : it->second) << s;
    }
}

TEST(GoToState, ShowsTheScreenUnlessHangingUpOrMissing) {
    NodeHarness h;
    ScreenTable[15].show = CountingShow;
    showCalls = 0;
    Node& n = h.Open();
    // A leftover "quiet" and a leftover step must both be gone after the move, so the new screen
    // doesn't start with the old one's settings.
    n.vars["quiet"] = "1";
    n.step = kStepKey;
    GoToState(n, 15);
    EXPECT_EQ(showCalls, 1);
    EXPECT_EQ(n.state, 15);
    EXPECT_EQ(n.step, kStepNone);
    EXPECT_EQ(n.vars.count("quiet"), 0u);

    GoToState(n, 3);  // input only: logged, the node waits with input off
    EXPECT_EQ(n.state, 3);
    EXPECT_TRUE(h.Logged("node 1: no screen for state 3"));

    GoToState(n, 500);  // outside the table: logged, state kept
    EXPECT_EQ(n.state, 3);
    EXPECT_TRUE(h.Logged("node 1: no screen for state 500"));

    // Once the node is hanging up a move is ignored altogether: the screen is not drawn and the
    // state stays at 3, even though 15 has a screen.
    HangUp(n);
    GoToState(n, 15);
    EXPECT_EQ(showCalls, 1);
    EXPECT_EQ(n.state, 3);
}

TEST(Prompts, AskLineCutsTheInitialTextAndEchoesIt) {
    NodeHarness h;
    Node& n = h.Open();
    // The limit of 3 counts code points, not bytes: "h", "é" and "l" are kept, which is four bytes
    // of UTF-8 on the wire. A cut after three bytes would lose the "l".
    AskLine(n, "Subject: ", 20, 3, "h\xc3\xa9llo");  // 5 code points, one of them two bytes
    EXPECT_EQ(n.state, 20);
    EXPECT_EQ(n.step, kStepLine);
    EXPECT_EQ(n.lineMax, 3);
    EXPECT_EQ(n.line, U"h\u00e9l");
    EXPECT_EQ(Var(n, "prompt"), "Subject: ");
    std::string out = NodeHarness::Pending(n);
    EXPECT_THAT(out, HasSubstr("Subject: "));
    EXPECT_THAT(out, EndsWith("h\xc3\xa9l"));

    // The line still holds "hél" from the question before; it must be emptied, or the old text
    // would become the start of the password.
    AskPassword(n, "Password: ", 3);
    EXPECT_EQ(n.step, kStepMaskedLine);
    EXPECT_EQ(n.lineMax, 40);
    EXPECT_TRUE(n.line.empty());

    ShowPrompt(n, "", 10);
    EXPECT_EQ(n.step, kStepKey);
    EXPECT_EQ(n.state, 10);
}

// PressAKey keeps the target state as text in the "next" variable and parks the node in state 0.
// The key itself is thrown away; ResumeAfterKey reads the variable and goes to that state.
TEST(Prompts, PressAKeyThenAnyInputGoesToTheNextState) {
    NodeHarness h;
    ScreenTable[15].show = CountingShow;
    showCalls = 0;
    Node& n = h.Open();
    PressAKey(n, 15);
    EXPECT_EQ(n.state, 0);
    EXPECT_EQ(n.step, kStepKey);
    EXPECT_EQ(Var(n, "next"), "15");
    EXPECT_THAT(NodeHarness::Pending(n), HasSubstr("Press a key"));
    h.Input(n, "x");
    EXPECT_EQ(n.state, 15);
    EXPECT_EQ(showCalls, 1);

    // The next state is read as an integer: spaces, a sign, digits up to anything else.
    for (auto [text, state] : std::vector<std::pair<std::string, int64_t>>{
             {" 15", 15}, {"+15x", 15}, {"", 0}, {"abc", 0}}) {
        // Put back to 0 each round, so a 15 can't be left over from the round before. Text without
        // leading digits counts as 0.
        n.state = 0;
        n.vars["next"] = text;
        ResumeAfterKey(n, "ENTER");
        EXPECT_EQ(n.state, state) << text;
    }
}

TEST(Prompts, MinutesLeft) {
    NodeHarness h;
    Node& n = h.Open();
    n.dailyMinutes = 60;
    n.usedToday = 50;
    n.loginMs = h.tick;
    // Ten minutes were left at log-on. 9 min 59 s count as nine whole minutes used, so the answer
    // is 1 although only a second really remains.
    h.Advance(9 * 60000 + 59000);
    EXPECT_EQ(MinutesLeft(n), 1);
    // A daily allowance of zero or less means no limit, and 9999 is what callers of MinutesLeft
    // get for it.
    n.dailyMinutes = 0;
    EXPECT_EQ(MinutesLeft(n), 9999);
    n.dailyMinutes = -5;
    EXPECT_EQ(MinutesLeft(n), 9999);
}

TEST(Prompts, HangUpOnceWithAFiveSecondDeadline) {
    NodeHarness h;
    Node& n = h.Open();
    n.step = kStepLine;
    HangUp(n);
    EXPECT_EQ(n.hangingUp, 1);
    EXPECT_EQ(n.hangUpAtMs, h.tick + 5000);
    EXPECT_EQ(n.step, kStepNone);
    h.Advance(1000);
    // The second call must keep the first deadline, which is now 4000 ms away. If it started the
    // five seconds again, repeated calls could put off the close without end.
    HangUp(n);
    EXPECT_EQ(n.hangUpAtMs, h.tick - 1000 + 5000);
}

TEST(Prompts, QuestionMarkWithoutHelpReachesTheInput) {
    NodeHarness h;
    ScreenTable[10].input = RecordingInput;
    Node& n = h.Open();
    ShowPrompt(n, "", 10);
    // State 10 has no help topic, so the question mark isn't taken as a request for help and
    // reaches the screen's own handler as typed.
    h.Input(n, "?");
    EXPECT_EQ(lastInput, "?");
}

TEST(QueuedNotices, ShownInOrderThenEmptied) {
    NodeHarness h;
    Node& n = h.Open();
    // An empty queue must print nothing at all, not even a blank line.
    ShowQueuedNotices(n);
    EXPECT_EQ(PendingOutput(n), 0);
    n.notices = {"first", "second"};
    ShowQueuedNotices(n);
    std::string out = NodeHarness::Pending(n);
    ASSERT_NE(out.find("first"), std::string::npos);
    EXPECT_LT(out.find("first"), out.find("second"));
    EXPECT_TRUE(n.notices.empty());
}

namespace {
// Drawing and answering belong to different states here: the node enters 15, but AskLine moves it
// to 19, whose input handler gets the line.
void AskNameShow(Node& node) {
    AskLine(node, "Name? ", 19, 20, "");
}
void GreetInput(Node& node, const std::string& line) {
    PrintLine(node, "Hello, " + line + ".");
    PressAKey(node, 15);
}
}  // namespace

// The states run 15, 19, 0, then 15 and 19 again. Handlers only fill the node's output buffer and
// the step sends it, so a step has to come between each input and the look at what was sent.
// TakeSent also empties what it returns, so the last "Name? " must be a new one.
TEST(NodeHarnessFlow, KeysAndLinesMoveANodeAndItsBytesReachTheConnection) {
    NodeHarness h;
    ScreenTable[15].show = AskNameShow;
    ScreenTable[19].input = GreetInput;
    Node& n = h.Open();
    GoToState(n, 15);
    h.Step(n);
    EXPECT_THAT(h.TakeSent(n.connection), HasSubstr("Name? "));
    EXPECT_EQ(n.step, kStepLine);
    h.Input(n, "Ann");
    h.Step(n);
    std::string out = h.TakeSent(n.connection);
    EXPECT_THAT(out, HasSubstr("Hello, Ann."));
    EXPECT_THAT(out, HasSubstr("Press a key"));
    EXPECT_EQ(n.state, 0);
    h.Input(n, "ENTER");
    h.Step(n);
    EXPECT_EQ(n.state, 19);
    EXPECT_THAT(h.TakeSent(n.connection), HasSubstr("Name? "));
}

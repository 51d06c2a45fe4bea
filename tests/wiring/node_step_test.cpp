// The node step: output flush and pacing, the time limits, the hang-up drain and CloseNode.
#include "wiring/node_step.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/node.h"
#include "core/settings.h"
#include "support/node_harness.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {
void Fill(Node& node, size_t count, char c = 'x') {
    std::string text(count, c);
    SendRaw(node, text);
}
}  // namespace

TEST(FlushNodeOutput, AsMuchAsTheSocketTakesUpTo256KbAPassAndPartialSendsKeepTheRest) {
    NodeHarness h;
    Node& n = h.Open();
    Fill(n, 600000);
    h.Step(n);  // a socket that takes everything gets the pass's whole budget
    EXPECT_EQ(h.Sent(n.connection).size(), 262144u);
    EXPECT_EQ(PendingOutput(n), 600000 - 262144);
    EXPECT_FALSE(n.outStalled);

    h.SetAccept(n.connection, 1000);
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 263144u);
    EXPECT_TRUE(n.outStalled);  // it took less than offered: the node waits for it

    h.SetAccept(n.connection, 0);
    h.Step(n);
    h.SetAccept(n.connection, NodeHarness::kBroken);
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 263144u);
    EXPECT_EQ(n.outSent, 263144);

    h.SetAccept(n.connection, -1);
    for (int i = 0; i < 3; ++i) h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 600000u);
    EXPECT_EQ(h.Sent(n.connection).find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(n.outLen, 0);
    EXPECT_EQ(n.outSent, 0);
    EXPECT_FALSE(n.outStalled);
}

TEST(FlushNodeOutput, PacedAtTheEmulatedBaudRate) {
    NodeHarness h;
    Node& n = h.Open();
    n.baud = 2400;
    Fill(n, 5000);
    h.Step(n);  // a long pause saves up at most one second: 240 bytes
    EXPECT_EQ(h.Sent(n.connection).size(), 240u);
    h.Step(n);  // no time passed: nothing
    EXPECT_EQ(h.Sent(n.connection).size(), 240u);
    h.Advance(100);  // 0.24 bytes a millisecond
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 264u);
    h.Advance(3);  // 0.72 of a byte: nothing yet, the fraction is kept
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 264u);
    h.Advance(2);
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 265u);
    h.Advance(10000);  // capped at one second's worth again
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 505u);

    n.transferMode = 1;  // a transfer always goes at full speed
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 5000u);
}

TEST(FlushNodeOutput, OtherKindsDoNotWriteToTheSocket) {
    NodeHarness h;
    Node& ssh = h.Open(kConnSsh);
    Fill(ssh, 10);
    h.Step(ssh);
    EXPECT_EQ(h.Sent(ssh.connection), "");
    // The web terminal's bytes go out only inside a WebSocket frame.
    Node& web = h.Open(kConnWebTerminal);
    Fill(web, 10);
    h.Step(web);
    EXPECT_EQ(h.Sent(web.connection), "\x82\x0a" + std::string(10, 'x'));
    Node& serialOverSocket = h.Open();
    serialOverSocket.vars["serial"] = "1";
    Fill(serialOverSocket, 10);
    h.Step(serialOverSocket);
    EXPECT_EQ(h.Sent(serialOverSocket.connection), "");
}

TEST(StepNode, IdleLimit) {
    NodeHarness h;
    Node& n = h.Open();
    Node& vd = h.Open(kConnViewdata, "10.0.0.2", "viewdata");
    Connection c = n.connection, vc = vd.connection;
    n.loginMs = vd.loginMs = h.tick;  // logged in, so the log-in limit is out of the way
    h.Advance(9 * 60000 + 59000);
    h.StepAll();
    EXPECT_FALSE(n.hangingUp);
    EXPECT_FALSE(vd.hangingUp);
    h.Advance(1000);
    h.StepAll();
    EXPECT_THAT(h.Sent(c), HasSubstr("You've been idle too long. Goodbye!"));
    EXPECT_TRUE(h.Logged("node 1: idle, disconnected"));
    EXPECT_TRUE(h.Logged("node 2: idle, disconnected"));
    EXPECT_EQ(h.Sent(vc), "");  // the viewdata caller is cut off silently
    EXPECT_EQ(CountActiveNodes(), 0);

    BoardSettings.idle_minutes = 0;  // no limit
    Node& m = h.Open();
    m.loginMs = h.tick;
    h.Advance(1000 * 60000);
    m.loginMs = h.tick;
    h.Step(m);
    EXPECT_FALSE(m.hangingUp);
}

TEST(StepNode, IdleAndOverTheLogInTimeGetsOnlyTheIdleMessage) {
    NodeHarness h;
    Node& n = h.Open();
    Connection c = n.connection;
    h.Advance(11 * 60000);
    h.Step(n);
    std::string out = h.Sent(c);
    EXPECT_THAT(out, HasSubstr("idle too long"));
    EXPECT_THAT(out, Not(HasSubstr("long enough to log in")));
    EXPECT_FALSE(h.Logged("node 1: didn't log in, disconnected"));
}

TEST(StepNode, LogInLimitSparesSerialAndVideotexCallers) {
    NodeHarness h;
    BoardSettings.idle_minutes = 0;
    Node& telnet = h.Open();
    Connection c = telnet.connection;
    Node& serial = h.Open(kConnSerial, "COM1", "serial");
    Node& vd = h.Open(kConnViewdata);
    Node& mt = h.Open(kConnMinitel);
    h.Advance(5 * 60000);  // exactly the limit: not yet
    h.StepAll();
    EXPECT_FALSE(telnet.hangingUp);
    h.Advance(1);
    h.StepAll();
    EXPECT_THAT(h.Sent(c), HasSubstr("That's long enough to log in. Goodbye!"));
    EXPECT_TRUE(h.Logged("node 1: didn't log in, disconnected"));
    EXPECT_FALSE(serial.hangingUp);
    EXPECT_FALSE(vd.hangingUp);
    EXPECT_FALSE(mt.hangingUp);
}

TEST(StepNode, NoLimitsDuringATransferOrADoor) {
    NodeHarness h;
    Node& a = h.Open();
    Node& b = h.Open();
    a.transferMode = 10;
    b.stdioDoor = 1;
    b.loginMs = h.tick;
    b.dailyMinutes = 1;
    b.usedToday = 5;
    h.Advance(60 * 60000);
    h.StepAll();
    EXPECT_FALSE(a.hangingUp);
    EXPECT_FALSE(b.hangingUp);
}

TEST(StepNode, TwoMinuteWarningThenTimeUp) {
    NodeHarness h;
    Node& n = h.Open();
    Connection c = n.connection;
    n.userId = 7;
    n.handle = "Ann";
    n.dailyMinutes = 60;
    n.usedToday = 57;
    n.loginMs = h.tick;
    ShowPrompt(n, "Command: ", 10);
    h.Step(n);
    EXPECT_EQ(Var(n, "warned"), "");
    h.Advance(60000);
    n.lastInputMs = h.tick;
    h.Step(n);
    EXPECT_EQ(Var(n, "warned"), "1");
    EXPECT_THAT(h.TakeSent(n.connection), HasSubstr("** Two minutes left today **"));
    h.Advance(30000);
    h.Step(n);  // given once a call
    EXPECT_THAT(h.TakeSent(n.connection), Not(HasSubstr("Two minutes")));
    h.Advance(90000);
    n.lastInputMs = h.tick;
    h.Step(n);
    EXPECT_THAT(h.Sent(c), HasSubstr("Your time is up for today. Thanks for calling!"));
    EXPECT_FALSE(n.inUse);  // the goodbye went out in the same pass, so the node closed
}

TEST(StepNode, AQuickGoodbyeClosesInTheSamePass) {
    NodeHarness h;
    Node& n = h.Open();
    Connection c = n.connection;
    n.handle = "Bob";
    n.userId = 3;
    n.loginMs = h.tick;
    h.Advance(65 * 60000);
    n.lastInputMs = h.tick;
    PrintLine(n, "Goodbye!");
    HangUp(n);
    h.Step(n);
    EXPECT_THAT(h.Sent(c), HasSubstr("Goodbye!"));
    EXPECT_EQ(h.closed, std::vector<Connection>{c});
    EXPECT_FALSE(Nodes[1].inUse);
    EXPECT_EQ(NodeByConnection.count(std::to_string(c)), 0u);
    EXPECT_TRUE(h.Logged("node 1: Bob left after 1h 05m"));
    EXPECT_EQ(FreeNodeSlot(), 1);
}

// The loop's walk skips a node whose noted timers are not due and that has nothing else to do;
// output or a hang-up given to it since the note, and every timer at its tick, still get a step.
TEST(StepNodesDue, WorkSinceTheNoteAndTimersAtTheirTickAreStepped) {
    NodeHarness h;
    Node& a = h.Open();
    Node& b = h.Open();
    Node& told = h.Open();
    Node& cut = h.Open();
    for (Node* n : {&a, &b, &told, &cut}) n->loginMs = h.tick;
    const Connection ca = a.connection, ct = told.connection, cc = cut.connection;
    const int64_t due = NodesNextDueMs();
    EXPECT_EQ(due, h.tick + 10 * 60000);  // the idle limit of all four

    PrintLine(told, "A page for you");  // put in by another node's step
    HangUp(cut);                        // the sysop's kick
    StepNodesDue();
    EXPECT_THAT(h.Sent(ct), HasSubstr("A page for you"));
    EXPECT_EQ(h.closed, std::vector<Connection>{cc});
    EXPECT_EQ(h.Sent(ca), "");

    b.lastInputMs = h.tick + 60000;  // b typed a minute later
    h.SetTick(due - 1);
    EXPECT_EQ(NodesNextDueMs(), due);
    StepNodesDue();
    EXPECT_TRUE(a.inUse);
    h.SetTick(due);
    StepNodesDue();
    EXPECT_THAT(h.Sent(ca), HasSubstr("You've been idle too long. Goodbye!"));
    EXPECT_FALSE(Nodes[1].inUse);
    EXPECT_FALSE(Nodes[3].inUse);  // told was idle as long
    EXPECT_TRUE(b.inUse);
    EXPECT_EQ(NodesNextDueMs(), due + 60000);
    h.SetTick(due + 60000);
    StepNodesDue();
    EXPECT_FALSE(b.inUse);
}

// The walk keeps each node's noted timers while nothing they come from has changed; what
// changes them without a step of the node (input seen by another path, a log-on finished by a
// worker's answer, the sysop's settings) shows in the very next walk, at the same tick.
TEST(NodesNextDueMs, TimersChangedWithoutAStepShowInTheNextWalk) {
    NodeHarness h;
    Node& a = h.Open();
    a.loginMs = h.tick;
    const int64_t start = h.tick;
    const int64_t minute = 60000;
    a.state = kStateMainMenu;
    StepNodesDue();
    EXPECT_EQ(NodesNextDueMs(), start + 10 * minute);
    StepNodesDue();                                     // nothing due: a is not stepped
    EXPECT_EQ(NodesNextDueMs(), start + 10 * minute);  // kept
    struct Case {
        const char* what;
        std::function<void()> change;
        int64_t due;
    } cases[] = {
        {"input later", [&] { a.lastInputMs = start + 30000; }, start + 30000 + 10 * minute},
        {"idle limit lowered", [&] { BoardSettings.idle_minutes = 5; }, start + 30000 + 5 * minute},
        {"daily minutes set", [&] { a.dailyMinutes = 60; }, start + minute},
        {"logged off again", [&] { a.loginMs = 0; }, start + 5 * minute + 1},
    };
    for (const Case& c : cases) {
        c.change();
        StepNodesDue();
        EXPECT_EQ(NodesNextDueMs(), c.due) << c.what;
    }
}

TEST(StepNode, ACallerWhoStopsReadingIsClosedAfterFiveSeconds) {
    NodeHarness h;
    Node& n = h.Open();
    Connection c = n.connection;
    h.SetAccept(c, 0);
    PrintLine(n, "Goodbye!");
    HangUp(n);
    h.Step(n);
    h.Advance(5000);  // at the deadline: still waiting
    h.Step(n);
    EXPECT_TRUE(Nodes[1].inUse);
    EXPECT_TRUE(h.closed.empty());
    h.Advance(1);
    h.Step(n);
    EXPECT_FALSE(Nodes[1].inUse);
    EXPECT_EQ(h.closed, std::vector<Connection>{c});
    EXPECT_TRUE(NodeByConnection.empty());
}

TEST(StepNode, OutputNobodyReadsIsCappedAt4Mb) {
    NodeHarness h;
    Node& n = h.Open();
    Connection c = n.connection;
    h.SetAccept(c, 0);
    Fill(n, 4 * 1024 * 1024);
    h.Step(n);
    EXPECT_FALSE(n.hangingUp);  // at the cap, not past it
    Fill(n, 1);
    h.Step(n);
    // Past the cap: the output is dropped and the call ends at once.
    EXPECT_FALSE(Nodes[1].inUse);
    EXPECT_EQ(h.closed, std::vector<Connection>{c});
    ASSERT_EQ(h.logs.size(), 1u);
    EXPECT_THAT(h.logs[0], HasSubstr("node 1: output not taken"));
}

TEST(CloseNode, FarewellsAndLogLines) {
    NodeHarness h;
    Node& guest = h.Open();
    guest.handle = "Guest";
    guest.level = kLevelGuest;
    Node& member = h.Open();
    member.userId = 4;
    member.handle = "Cy";
    member.step = kStepNone;  // queues the notice
    Node& otherGuest = h.Open();
    otherGuest.handle = "Guest2";
    otherGuest.level = kLevelGuest;
    Node& anonymous = h.Open();
    Node& vd = h.Open(kConnViewdata, "10.0.0.5", "viewdata");
    vd.handle = "viewdata";
    vd.level = kLevelGuest;

    CloseNode(guest);
    ASSERT_EQ(member.notices.size(), 1u);
    EXPECT_THAT(member.notices[0], HasSubstr("Guest"));
    EXPECT_THAT(member.notices[0], HasSubstr(" has left node 1 "));
    EXPECT_TRUE(otherGuest.notices.empty());
    EXPECT_TRUE(h.Logged("node 1: Guest left after 0m"));

    h.logs.clear();
    CloseNode(anonymous);  // never got a handle: no line
    EXPECT_TRUE(h.logs.empty());
    CloseNode(vd);
    EXPECT_EQ(h.logs, std::vector<std::string>{"node 5: viewdata caller left"});
    EXPECT_EQ(member.notices.size(), 1u);  // nor a farewell
    CloseNode(vd);                         // a free node: nothing
    EXPECT_EQ(h.logs.size(), 1u);
    EXPECT_EQ(CountActiveNodes(), 2);
}

TEST(CloseNode, ASocketClosedFirstLeavesNoMapEntryOfAnotherNode) {
    NodeHarness h;
    Node& n = h.Open();
    Connection c = n.connection;
    // The socket layer clears the connection and the entry before closing the node.
    NodeByConnection.erase(std::to_string(c));
    n.connection = 0;
    Node& next = h.Open();
    CloseNode(n);
    EXPECT_FALSE(n.inUse);
    EXPECT_TRUE(h.closed.empty());  // CloseNode never closes a socket itself
    EXPECT_EQ(NodeByConnection.at(std::to_string(next.connection)), next.number);
}

TEST(NodeNextDueMs, TheNearestTimerOfEachKind) {
    struct Case {
        const char* name;
        void (*setUp)(Node& n, NodeHarness& h);
        int64_t dueIn;  // from the harness's tick; -1: nothing but input or the socket
    };
    const Case cases[] = {
        {"a new caller: the log-in limit, before the idle one", [](Node&, NodeHarness&) {},
         5 * 60000 + 1},
        {"logged in: the idle limit", [](Node& n, NodeHarness& h) { n.loginMs = h.tick; },
         10 * 60000},
        {"logged in with a daily limit: the next whole minute",
         [](Node& n, NodeHarness& h) {
             n.loginMs = h.tick - 90000;
             n.dailyMinutes = 60;
         },
         30000},
        {"no limits at all",
         [](Node& n, NodeHarness& h) {
             BoardSettings.idle_minutes = BoardSettings.login_minutes = 0;
             n.loginMs = h.tick;
         },
         -1},
        {"a lone ESC",
         [](Node& n, NodeHarness& h) {
             n.loginMs = h.tick;
             n.escSeq = U"\x1b";
             n.escStartMs = h.tick - 100;
         },
         51},
        {"an unfinished escape sequence",
         [](Node& n, NodeHarness& h) {
             n.loginMs = h.tick;
             n.escSeq = U"\x1b[";
             n.escStartMs = h.tick - 100;
         },
         901},
        {"terminal detection, early",
         [](Node& n, NodeHarness&) {
             n.state = kStateDetect;
             n.step = kStepKey;
         },
         401},
        {"terminal detection, past 400 ms",
         [](Node& n, NodeHarness& h) {
             n.state = kStateDetect;
             n.step = kStepKey;
             n.connectedMs = h.tick - 500;
         },
         1301},
        {"output the socket takes", [](Node& n, NodeHarness&) { Fill(n, 10); }, 0},
        {"output the socket would not take",
         [](Node& n, NodeHarness& h) {
             n.loginMs = h.tick;
             BoardSettings.idle_minutes = 0;
             Fill(n, 10);
             h.SetAccept(n.connection, 0);
             h.Step(n);
         },
         -1},
        {"paced output: the next whole byte at 2400 baud",
         [](Node& n, NodeHarness& h) {
             n.baud = 2400;
             n.baudLastMs = h.tick;
             Fill(n, 10);
         },
         5},
        {"a hang-up whose output is stuck: its deadline",
         [](Node& n, NodeHarness& h) {
             Fill(n, 10);
             h.SetAccept(n.connection, 0);
             HangUp(n);
             h.Step(n);
         },
         5001},
        {"a door: polled", [](Node& n, NodeHarness&) { n.stdioDoor = 1; }, 10},
        {"a web terminal's output: its own flush, soon",
         [](Node& n, NodeHarness& h) {
             n.connKind = kConnWebTerminal;
             n.loginMs = h.tick;
             Fill(n, 10);
         },
         1},
    };
    for (const Case& c : cases) {
        NodeHarness h;
        Node& n = h.Open();
        c.setUp(n, h);
        const int64_t due = NodeNextDueMs(n);
        if (c.dueIn < 0)
            EXPECT_EQ(due, INT64_MAX) << c.name;
        else
            EXPECT_EQ(due, h.tick + c.dueIn) << c.name;
    }
    NodeHarness h;
    Node& n = h.Open();
    CloseNode(n);
    EXPECT_EQ(NodeNextDueMs(n), INT64_MAX) << "a free slot";
}

// The loop sleeps until NodeNextDueMs: a step just before it must have nothing to do, and the
// step at it must do the thing it waited for.
TEST(NodeNextDueMs, AStepAtTheDueTickActsAndOneBeforeDoesNot) {
    NodeHarness h;
    {
        Node& n = h.Open();
        n.loginMs = h.tick;
        n.step = kStepLine;
        n.escSeq = U"\x1b";
        n.escStartMs = h.tick;
        const int64_t due = NodeNextDueMs(n);
        h.SetTick(due - 1);
        h.Step(n);
        EXPECT_FALSE(n.escSeq.empty()) << "lone ESC too early";
        h.SetTick(due);
        h.Step(n);
        EXPECT_TRUE(n.escSeq.empty()) << "lone ESC not delivered";
    }
    {
        Node& n = h.Open();
        const int64_t due = NodeNextDueMs(n);
        h.SetTick(due - 1);
        h.Step(n);
        EXPECT_FALSE(n.hangingUp) << "log-in limit too early";
        h.SetTick(due);
        h.Step(n);
        EXPECT_TRUE(h.Logged("node " + std::to_string(n.number) + ": didn't log in, disconnected"));
    }
    {
        Node& n = h.Open();
        n.loginMs = h.tick;
        n.baud = 300;  // 0.03 bytes a millisecond
        n.baudLastMs = h.tick;
        Fill(n, 5);
        for (size_t sent = 1; sent <= 3; ++sent) {
            const int64_t due = NodeNextDueMs(n);
            h.SetTick(due - 1);
            h.Step(n);
            EXPECT_EQ(h.Sent(n.connection).size(), sent - 1) << "paced byte too early";
            h.SetTick(due);
            h.Step(n);
            EXPECT_EQ(h.Sent(n.connection).size(), sent) << "paced byte not sent when due";
        }
    }
}

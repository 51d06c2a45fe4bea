// The node step: output flush and pacing, the time limits, the hang-up drain and CloseNode.
#include "core/node_step.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/node.h"
#include "core/settings.h"
#include "support/node_harness.h"
#include "terminal/output.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {
// Queues exactly count bytes with SendRaw, so the tests below can compare what was sent to the
// byte.
void Fill(Node& node, size_t count, char c = 'x') {
    std::string text(count, c);
    SendRaw(node, text);
}
}  // namespace

// Each step moves at most 32768 bytes from the node's buffer to the socket, and outSent marks how
// far into the buffer the socket has taken them. A send that is short, refused or broken must move
// outSent by the accepted bytes alone, or output would be lost or sent twice.
TEST(FlushNodeOutput, AtMost32KbAPassAndPartialSendsKeepTheRest) {
    NodeHarness h;
    Node& n = h.Open();
    Fill(n, 100000);
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 32768u);
    EXPECT_EQ(PendingOutput(n), 100000 - 32768);

    // The socket now takes 1000 bytes at a time, so the total goes from 32768 to 33768 although
    // the pass offers more.
    h.SetAccept(n.connection, 1000);
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 33768u);

    // Neither a socket that takes nothing nor a failing send may move outSent: both passes leave
    // it at 33768, and the rest stays queued for a later try.
    h.SetAccept(n.connection, 0);
    h.Step(n);
    h.SetAccept(n.connection, NodeHarness::kBroken);
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 33768u);
    EXPECT_EQ(n.outSent, 33768);

    // With -1 the socket takes all it is offered. The 66232 bytes left need three passes: 32768,
    // 32768 and 696. Once the last byte is out, both outLen and outSent go back to 0.
    h.SetAccept(n.connection, -1);
    for (int i = 0; i < 3; ++i) h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 100000u);
    EXPECT_EQ(h.Sent(n.connection).find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(n.outLen, 0);
    EXPECT_EQ(n.outSent, 0);
}

// At 2400 baud a byte costs ten bits, so 240 bytes may go each second. The allowance grows with
// the clock, keeps its fractions and is capped at one second's worth.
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
    // The 3 ms before and these 2 ms make 1.2 bytes: one byte goes out. Had the first 0.72 been
    // thrown away, 0.48 would not be enough for it.
    h.Advance(2);
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 265u);
    // Ten seconds would be worth 2400 bytes, but the cap lets out only 240, so the total goes from
    // 265 to 505.
    h.Advance(10000);  // capped at one second's worth again
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 505u);

    n.transferMode = 1;  // a transfer always goes at full speed
    // The 4495 bytes left are under the 32768 of one pass, so they all go at once with no time
    // passing.
    h.Step(n);
    EXPECT_EQ(h.Sent(n.connection).size(), 5000u);
}

TEST(FlushNodeOutput, OtherKindsDoNotWriteToTheSocket) {
    NodeHarness h;
    for (int64_t kind : {kConnWebTerminal, kConnSsh}) {
        Node& n = h.Open(kind);
        Fill(n, 10);
        h.Step(n);
        EXPECT_EQ(h.Sent(n.connection), "") << kind;
    }
    // The node is opened with the default kind, which does write to the socket; the "serial"
    // variable alone turns that off.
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
    // The connection numbers are copied first, because closing a node frees its slot while the
    // harness still looks up the sent text by connection.
    Connection c = n.connection, vc = vd.connection;
    n.loginMs = vd.loginMs = h.tick;  // logged in, so the log-in limit is out of the way
    // The clock stops one second short of ten minutes. The idle limit acts when ten minutes are
    // reached, unlike the log-in limit, which has to be exceeded.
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
    // Time used in a call is counted from loginMs, so setting it to now leaves 1000 idle minutes
    // as the one thing that could end this call.
    m.loginMs = h.tick;
    h.Step(m);
    EXPECT_FALSE(m.hangingUp);
}

TEST(StepNode, IdleAndOverTheLogInTimeGetsOnlyTheIdleMessage) {
    NodeHarness h;
    Node& n = h.Open();
    Connection c = n.connection;
    // Eleven minutes is past both the ten idle minutes and the five for logging in. The idle check
    // comes first and must end the checks, or the caller would get two goodbyes and the log two
    // reasons.
    h.Advance(11 * 60000);
    h.Step(n);
    std::string out = h.Sent(c);
    EXPECT_THAT(out, HasSubstr("idle too long"));
    EXPECT_THAT(out, Not(HasSubstr("long enough to log in")));
    EXPECT_FALSE(h.Logged("node 1: didn't log in, disconnected"));
}

TEST(StepNode, LogInLimitSparesSerialAndVideotexCallers) {
    NodeHarness h;
    // With the idle limit off, the log-in limit is the only one that can end these calls.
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
    // Node a has never logged in, so an hour breaks both the idle and the log-in limit. Node b is
    // logged in with 5 of its 1 daily minutes used, so it breaks the idle and the daily limit. The
    // transfer and the door must hold off all of these.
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
    // Three of the 60 minutes are left at log-in, so the first pass gives no warning. One minute
    // later 58 are used and the two left bring it on.
    n.dailyMinutes = 60;
    n.usedToday = 57;
    n.loginMs = h.tick;
    ShowPrompt(n, "Command: ", 10);
    h.Step(n);
    EXPECT_EQ(Var(n, "warned"), "");
    h.Advance(60000);
    // Input is renewed with each long advance so that the idle limit can't end the call before the
    // daily one.
    n.lastInputMs = h.tick;
    h.Step(n);
    EXPECT_EQ(Var(n, "warned"), "1");
    EXPECT_THAT(h.TakeSent(n.connection), HasSubstr("** Two minutes left today **"));
    h.Advance(30000);
    h.Step(n);  // given once a call
    EXPECT_THAT(h.TakeSent(n.connection), Not(HasSubstr("Two minutes")));
    // The call has now lasted 60 + 30 + 90 seconds, three minutes, and 57 + 3 reaches the daily
    // 60.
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
    // The 65 minutes since log-in are what the log line shows as 1h 05m.
    h.Advance(65 * 60000);
    n.lastInputMs = h.tick;
    PrintLine(n, "Goodbye!");
    // HangUp comes after the goodbye is queued. The node stays in use until a step has flushed the
    // text, and only then are the socket and the node closed.
    HangUp(n);
    h.Step(n);
    EXPECT_THAT(h.Sent(c), HasSubstr("Goodbye!"));
    // The whole list is compared, so a socket closed twice would fail here too.
    EXPECT_EQ(h.closed, std::vector<Connection>{c});
    EXPECT_FALSE(Nodes[1].inUse);
    EXPECT_EQ(NodeByConnection.count(std::to_string(c)), 0u);
    EXPECT_TRUE(h.Logged("node 1: Bob left after 1h 05m"));
    EXPECT_EQ(FreeNodeSlot(), 1);
}

TEST(StepNode, ACallerWhoStopsReadingIsClosedAfterFiveSeconds) {
    NodeHarness h;
    Node& n = h.Open();
    Connection c = n.connection;
    // The goodbye can't be sent, so the node waits with output pending until the drain deadline,
    // which runs out once more than 5000 ms have passed.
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
    // This fills the buffer to 4194304 bytes while the socket takes nothing. Exactly that much is
    // allowed; the one byte queued next goes over.
    Fill(n, 4 * 1024 * 1024);
    h.Step(n);
    EXPECT_FALSE(n.hangingUp);  // at the cap, not past it
    Fill(n, 1);
    h.Step(n);
    // Past the cap: the output is dropped and the call ends at once.
    EXPECT_FALSE(Nodes[1].inUse);
    EXPECT_EQ(h.closed, std::vector<Connection>{c});
    // There is one line only: the node never got a handle, so closing it adds no "left" line.
    ASSERT_EQ(h.logs.size(), 1u);
    EXPECT_THAT(h.logs[0], HasSubstr("node 1: output not taken"));
}

// Members in the call are told when a named caller leaves, guests are not. A viewdata caller gets
// its own log line whatever its handle, and no farewell is sent.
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
    // Five nodes were opened and three closed; the second close of vd must not count again.
    EXPECT_EQ(CountActiveNodes(), 2);
}

TEST(CloseNode, ASocketClosedFirstLeavesNoMapEntryOfAnotherNode) {
    NodeHarness h;
    Node& n = h.Open();
    Connection c = n.connection;
    // The socket layer clears the connection and the entry before closing the node.
    NodeByConnection.erase(std::to_string(c));
    n.connection = 0;
    // The next node is opened before n is closed, so its map entry already exists. Closing n with
    // connection 0 must leave that entry alone.
    Node& next = h.Open();
    CloseNode(n);
    EXPECT_FALSE(n.inUse);
    EXPECT_TRUE(h.closed.empty());  // CloseNode never closes a socket itself
    EXPECT_EQ(NodeByConnection.at(std::to_string(next.connection)), next.number);
}

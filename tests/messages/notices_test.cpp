// Node notices: printed over the input line, or queued while quiet or not taking input.
#include "messages/notices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "support/node_harness.h"
#include "terminal/prompt.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Sends notices to nodes opened by a NodeHarness and checks the two places where one can end up:
// the node's pending output or its notices queue. NotifyNode decides between them for a single
// node, while NotifyAll and NotifyUserNodes choose which nodes are told. A freshly opened node is
// not yet taking input, so tests about who is told can simply read the queue. Those about printing
// must first put up a prompt.
TEST(NotifyNode, RedrawsThePromptAndTheHalfTypedLine) {
    NodeHarness h;
    Node& n = h.Open();
    AskLine(n, "Name: ", 19, 30, "");
    n.line = U"ab\u00e9";  // three characters typed
    // Forgets the output of AskLine. Otherwise its own "Name: " would come before the notice and
    // the order check below would fail.
    n.outLen = n.outSent = 0;
    NotifyNode(n, "Mail from Ann");
    std::string out = NodeHarness::Pending(n);
    EXPECT_THAT(out, StartsWith("\r"));
    size_t notice = out.find("Mail from Ann");
    size_t prompt = out.find("Name: ");
    ASSERT_NE(notice, std::string::npos);
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_LT(notice, prompt);
    // The line is kept as UTF-32 and sent as UTF-8, so the one character U+00E9 comes out as two
    // bytes.
    EXPECT_THAT(out, EndsWith("Name: ab\xc3\xa9"));
    EXPECT_EQ(n.line, U"ab\u00e9");  // the typed text is untouched
    EXPECT_TRUE(n.notices.empty());

    AskPassword(n, "Password: ", 3);
    n.line = U"abc";
    n.outLen = n.outSent = 0;
    NotifyNode(n, "Page from Bob");
    out = NodeHarness::Pending(n);
    // A password line is redrawn as one star for each typed character, never as the text itself.
    EXPECT_THAT(out, EndsWith("Password: ***"));
    EXPECT_THAT(out, Not(HasSubstr("abc")));

    ShowPrompt(n, "Command: ", 10);
    n.line = U"zz";
    n.outLen = n.outSent = 0;
    NotifyNode(n, "Hello");
    // After ShowPrompt only the prompt comes back; what is in line, here "zz", is not redrawn.
    EXPECT_THAT(NodeHarness::Pending(n), EndsWith("Command: "));
}

TEST(NotifyNode, QueuedWhileQuietOrNotTakingInput) {
    NodeHarness h;
    Node& n = h.Open();
    NotifyNode(n, "one");  // step 0
    // Now the node does take input, so the quiet flag alone holds back "two".
    ShowPrompt(n, "> ", 14);
    n.vars["quiet"] = "1";
    NotifyNode(n, "two");
    EXPECT_EQ(n.notices, (std::vector<std::string>{"one", "two"}));
    EXPECT_THAT(NodeHarness::Pending(n), Not(HasSubstr("one")));

    // Prints the queue oldest first and empties it, even though quiet is still set.
    ShowQueuedNotices(n);
    std::string out = NodeHarness::Pending(n);
    EXPECT_LT(out.find("one"), out.find("two"));
    EXPECT_TRUE(n.notices.empty());
}

TEST(NotifyNode, ViewdataMinitelAndFreeNodesGetNothing) {
    NodeHarness h;
    Node& vd = h.Open(kConnViewdata);
    Node& mt = h.Open(kConnMinitel);
    for (Node* n : {&vd, &mt, &Nodes[10]}) {
        // Opening a node may already have produced output, so the test compares lengths instead of
        // expecting zero.
        int64_t before = n->outLen;
        NotifyNode(*n, "hi");
        EXPECT_TRUE(n->notices.empty());
        EXPECT_EQ(n->outLen, before);
    }
}

TEST(NotifyNode, AQuietNodeKeepsOnlyItsNewest200) {
    NodeHarness h;
    Node& n = h.Open();
    for (int i = 0; i < 250; ++i) NotifyNode(n, std::to_string(i));
    ASSERT_EQ(n.notices.size(), kMaxQueuedNotices);
    // Of 0 to 249 the oldest fifty are dropped, which leaves 50 to 249.
    EXPECT_EQ(n.notices.front(), "50");
    EXPECT_EQ(n.notices.back(), "249");
}

TEST(NotifyAll, OnlyOtherLoggedInCallersWithinMaxNodes) {
    NodeHarness h;
    BoardSettings.max_nodes = 5;
    Node& sender = h.Open();
    sender.userId = 1;
    Node& member = h.Open();
    member.userId = 2;
    Node& guest = h.Open();  // user 0: guests and callers at the log-on screens
    guest.level = kLevelGuest;
    Node& leaving = h.Open();
    leaving.userId = 4;
    HangUp(leaving);
    Node& outside = Nodes[6];  // above max_nodes: never used, never told
    // Made to look like a logged-in member, so that only the max_nodes limit can keep the notice
    // away.
    outside.inUse = 1;
    outside.userId = 9;

    // The second argument is the number of the node to leave out; the 0 used further down leaves
    // out nobody.
    NotifyAll("news", sender.number);
    EXPECT_EQ(member.notices, std::vector<std::string>{"news"});
    EXPECT_TRUE(sender.notices.empty());
    EXPECT_TRUE(guest.notices.empty());
    EXPECT_TRUE(leaving.notices.empty());
    EXPECT_TRUE(outside.notices.empty());

    NotifyAll("all", 0);
    EXPECT_EQ(sender.notices, std::vector<std::string>{"all"});
}

TEST(NotifyUserNodes, EveryNodeOfThatUserAndNoOther) {
    NodeHarness h;
    BoardSettings.max_nodes = 5;
    Node& first = h.Open();
    first.userId = 3;
    Node& second = h.Open();  // the same member called twice
    second.userId = 3;
    Node& other = h.Open();
    other.userId = 4;
    Node& guest = h.Open();

    NotifyUserNodes(3, "killed in the fields");
    EXPECT_EQ(first.notices, std::vector<std::string>{"killed in the fields"});
    EXPECT_EQ(second.notices, std::vector<std::string>{"killed in the fields"});
    EXPECT_TRUE(other.notices.empty());
    // The guest's userId is 0 too, so a plain comparison of ids would have told it.
    NotifyUserNodes(0, "nobody");  // user 0 is no member: guests aren't told
    EXPECT_TRUE(guest.notices.empty());
}

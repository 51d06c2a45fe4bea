// Callers on together: the teleconference, paging and the oneliners wall over telnet.
#include <gtest/gtest.h>

#include "support/e2e_caller.h"

TEST(CommunityE2e, TwoCallersTalkPageAndWriteOnTheWall) {
    Board board;
    ASSERT_TRUE(board.Start());
    Caller alice, bob;
    alice.name = "alice";
    bob.name = "bob";
    ASSERT_TRUE(alice.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(alice.Join("Alice"));
    ASSERT_TRUE(bob.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(bob.Join("Bobby"));

    ASSERT_TRUE(alice.Answer("C", "In #lobby now: Alice"));
    ASSERT_TRUE(bob.Answer("C", "In #lobby now: Alice, Bobby"));
    ASSERT_TRUE(alice.WaitFor("** Bobby has joined #lobby **"));
    alice.Drop();
    ASSERT_TRUE(bob.Type("hello |14there\a\r"));
    ASSERT_TRUE(alice.WaitFor("<Bobby> hello there"));
    EXPECT_EQ(alice.client.received.find('\a'), std::string::npos);
    ASSERT_TRUE(bob.Answer("/join Caf\xc3\xa9 Talk!\r", "Now in #cafe-talk with: Bobby"));
    ASSERT_TRUE(alice.WaitFor("** Bobby went to #cafe-talk **"));
    ASSERT_TRUE(bob.Answer("/rooms\r", "Rooms in use: #lobby #cafe-talk"));
    ASSERT_TRUE(bob.Answer("/tell bob@Some Board hi\r",
                           "/tell handle@BBS and what to say (Orvlink isn't on here)"));
    ASSERT_TRUE(bob.Answer("/q\r", "Oneliners"));  // back at the main menu

    ASSERT_TRUE(bob.Answer("P", "Node number (or a handle), Enter to cancel: "));
    ASSERT_TRUE(bob.Answer("alice\r", "Message for Alice: "));
    ASSERT_TRUE(bob.Answer("tea?\r", "Sent."));
    ASSERT_TRUE(alice.WaitFor("** Page from Bobby (node 2): tea?"));
    ASSERT_TRUE(bob.Answer(" ", "Oneliners"));

    ASSERT_TRUE(bob.Answer("O", "[A]dd yours"));
    ASSERT_TRUE(bob.Answer("A", "Your oneliner: "));
    ASSERT_TRUE(bob.Answer("Hello wall\r", "Bobby            Hello wall"));
    EXPECT_EQ(board.Stop(), 0);
}

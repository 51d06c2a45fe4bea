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

TEST(CommunityE2e, CalendarPollSearchAndFollowing) {
    Board board;
    ASSERT_TRUE(board.Start());
    Caller alice, bob;
    alice.name = "alice";
    bob.name = "bob";
    ASSERT_TRUE(alice.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(alice.Join("Alice"));  // the first caller is the sysop
    // Bob answers no probe and picks plain text, so he posts through the line editor.
    ASSERT_TRUE(bob.Connect(board.port, Probes::kSilent));
    ASSERT_TRUE(bob.Join("Bobby"));

    // Bob adds an event; Alice (a sysop) may delete it, and is told of it first.
    ASSERT_TRUE(bob.Answer("A", "Nothing planned yet."));
    ASSERT_TRUE(bob.Answer("A", "When? "));
    ASSERT_TRUE(bob.Answer("tomorrow\r", "What time (like 19:30; Enter for none)? "));
    ASSERT_TRUE(bob.Answer("19:30\r", "What is it? "));
    ASSERT_TRUE(bob.Answer("Quiz night\r", "Where (Enter for nowhere in particular)? "));
    ASSERT_TRUE(bob.Answer("The Crown\r", "19:30 Quiz night at The Crown (Bobby)"));
    ASSERT_TRUE(alice.WaitFor("** Bobby added to the calendar: Quiz night **"));
    ASSERT_TRUE(bob.Answer("Q", "Oneliners"));

    // Alice votes in the seeded poll, then changes her vote.
    ASSERT_TRUE(alice.Answer("V", "Best 8-bit computer?"));
    ASSERT_TRUE(alice.Answer("1\r", "Your vote (a number), C to close it, Enter to go back: "));
    ASSERT_TRUE(alice.Answer("2\r", "1 votes."));
    ASSERT_TRUE(alice.Answer("3\r", "You voted for the one marked"));
    EXPECT_NE(alice.Screen().find("\u25baBBC Micro"), std::string::npos) << alice.Screen();
    ASSERT_TRUE(alice.Answer("\r", "Poll number, N new poll, Q quit: "));
    ASSERT_TRUE(alice.Answer("Q\r", "Oneliners"));

    // Search finds the seeded welcome message.
    ASSERT_TRUE(alice.Answer("X", "Find: "));
    ASSERT_TRUE(alice.Answer("welcome\r", "Welcome to Orvik"));
    ASSERT_TRUE(alice.Answer("Q", "Number to read, S search again, Enter back: "));
    ASSERT_TRUE(alice.Answer("\r", "Oneliners"));

    // Alice follows area 2; Bob posts there; Alice hears of it and finds it under Z.
    ASSERT_TRUE(alice.Answer("Z", "Nothing new in what you follow."));
    ASSERT_TRUE(alice.Answer("F\r", "Which area (its number in the message areas list)? "));
    ASSERT_TRUE(alice.Answer("2\r", "a the "));
    ASSERT_TRUE(alice.Answer("Q\r", "Oneliners"));
    ASSERT_TRUE(bob.StartPost(2, ""));
    ASSERT_TRUE(bob.Type("Fresh news\r"));
    ASSERT_TRUE(bob.Type("A line\r"));
    ASSERT_TRUE(bob.Answer("/S\r", "Posted in "));
    ASSERT_TRUE(alice.WaitFor("Bobby posted \"Fresh news\""));
    ASSERT_TRUE(alice.Answer("\r", "Following (1 new)"));
    ASSERT_TRUE(alice.Answer("Z", "New in what you follow:"));
    EXPECT_NE(alice.Screen().find("Fresh news"), std::string::npos);
    EXPECT_EQ(board.Stop(), 0);
}

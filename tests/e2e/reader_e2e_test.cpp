// Two callers over telnet with the real binary: one posts, the other reads and reacts, and
// the writer sees the reaction and deletes the post.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e_caller.h"

TEST(ReaderE2e, PostReadReactAndDelete) {
    Board board;
    ASSERT_TRUE(board.Start());

    // The callers answer no terminal probe: Enter ends the wait for an answer at once, and
    // they pick plain text, so posts are written in the line editor.
    Caller alice, bob;
    ASSERT_TRUE(alice.Connect(board.port, Probes::kSilent));
    ASSERT_TRUE(alice.Join("Alice"));
    ASSERT_TRUE(bob.Connect(board.port, Probes::kSilent));
    ASSERT_TRUE(bob.Join("Bobby"));

    // Alice posts in the first area through the line editor.
    ASSERT_TRUE(alice.StartPost(1, ""));
    ASSERT_TRUE(alice.Type("Hello from Alice\r"));
    ASSERT_TRUE(alice.Type("A line of the post\r"));
    ASSERT_TRUE(alice.Answer("/S\r", "Posted in "));
    ASSERT_TRUE(alice.Answer(" ", "Read new messages"));

    // Bob reads the area to its end, finds the post and reacts to it.
    ASSERT_TRUE(bob.Answer("M", "Area number, N new scan, Q quit: "));
    ASSERT_TRUE(bob.Answer("1\r", "you haven't read."));
    ASSERT_TRUE(bob.Answer("R", "Msg 1 of "));
    ASSERT_TRUE(bob.Answer(">", "Hello from Alice"));
    EXPECT_NE(bob.client.received.find("From: Alice"), std::string::npos) << bob.client.received;
    EXPECT_NE(bob.client.received.find("A line of the post"), std::string::npos);
    ASSERT_TRUE(bob.Answer("K", "0 none"));
    ASSERT_TRUE(bob.Answer("1", "\U0001F44D 1"));
    ASSERT_TRUE(bob.Answer("T", "Read which (Enter to go back)? "));
    EXPECT_NE(bob.client.received.find("Alice"), std::string::npos);
    ASSERT_TRUE(bob.Answer("\r", "Hello from Alice"));
    ASSERT_TRUE(bob.Answer("Q", "Read new messages"));

    // Alice sees the reaction on her post and deletes it.
    ASSERT_TRUE(alice.Answer("A", "Msg 1 of "));
    ASSERT_TRUE(alice.Answer(">", "[D]elete"));
    EXPECT_NE(alice.client.received.find("\U0001F44D 1"), std::string::npos)
        << alice.client.received;
    ASSERT_TRUE(alice.Answer("D", "Deleted."));
    EXPECT_TRUE(WaitForLogLine(board.dir.path, ": Alice deleted message ", 3000));

    EXPECT_EQ(board.Stop(), 0);
}

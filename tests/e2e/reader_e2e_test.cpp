// Two callers over telnet with the real binary: one posts, the other reads and reacts, and
// the writer sees the reaction and deletes the post.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"

namespace {

// Sends, then waits for the text in what the answer brings.
bool Answer(TcpClient& c, const std::string& send, const std::string& text, int timeoutMs = 5000) {
    c.received.clear();
    if (!c.Send(send)) return false;
    std::string seen;
    bool ok = c.ReadUntil(text, timeoutMs, &seen);
    EXPECT_TRUE(ok) << "sent \"" << send << "\", waited for \"" << text << "\", got:\n" << seen;
    return ok;
}

// Joins as a new user and goes on, past any key prompts, to the main menu.
bool JoinAndReachMenu(TcpClient& c, const std::string& handle) {
    // The test client answers no terminal probe: Enter ends the wait for an answer at once,
    // and it picks plain text, so posts are written in the line editor.
    if (!Answer(c, "\r", "WHICH? ", 8000)) return false;
    if (!Answer(c, "2", "Your handle: ")) return false;
    if (!Answer(c, "NEW\r", "Handle: ")) return false;
    if (!Answer(c, handle + "\r", "Password (4 or more characters): ")) return false;
    if (!Answer(c, "secret12\r", "The same again: ")) return false;
    if (!Answer(c, "secret12\r", "Where are you calling from? ")) return false;
    if (!Answer(c, "Testville\r", "Choose U, C or A: ")) return false;
    c.received.clear();
    if (!c.Send("U")) return false;
    for (int i = 0; i < 10; ++i) {
        if (c.ReadUntil("Main ", 1500)) return true;
        if (c.received.find("Press a key") != std::string::npos) {
            c.received.clear();
            c.Send(" ");
        }
    }
    ADD_FAILURE() << handle << " never reached the main menu:\n" << c.received;
    return false;
}

}  // namespace

TEST(ReaderE2e, PostReadReactAndDelete) {
    E2eFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const int port = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"telnet_port", port}});
    ServerProcess server = StartServer(dir.path);
    ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", 10000));

    TcpClient alice, bob;
    ASSERT_TRUE(alice.Connect(port, 2000));
    ASSERT_TRUE(JoinAndReachMenu(alice, "Alice"));
    ASSERT_TRUE(bob.Connect(port, 2000));
    ASSERT_TRUE(JoinAndReachMenu(bob, "Bobby"));

    // Alice posts in the first area through the line editor.
    ASSERT_TRUE(Answer(alice, "M", "Area number, N new scan, Q quit: "));
    ASSERT_TRUE(Answer(alice, "1\r", "[P] Post a message"));
    ASSERT_TRUE(Answer(alice, "P", "To (Enter for All): "));
    ASSERT_TRUE(Answer(alice, "\r", "Subject: "));
    ASSERT_TRUE(alice.Send("Hello from Alice\r"));
    ASSERT_TRUE(alice.Send("A line of the post\r"));
    ASSERT_TRUE(Answer(alice, "/S\r", "Posted in "));
    ASSERT_TRUE(Answer(alice, " ", "Read new messages"));

    // Bob reads the area to its end, finds the post and reacts to it.
    ASSERT_TRUE(Answer(bob, "M", "Area number, N new scan, Q quit: "));
    ASSERT_TRUE(Answer(bob, "1\r", "you haven't read."));
    ASSERT_TRUE(Answer(bob, "R", "Msg 1 of "));
    ASSERT_TRUE(Answer(bob, ">", "Hello from Alice"));
    EXPECT_NE(bob.received.find("From: Alice"), std::string::npos) << bob.received;
    EXPECT_NE(bob.received.find("A line of the post"), std::string::npos);
    ASSERT_TRUE(Answer(bob, "K", "0 none"));
    ASSERT_TRUE(Answer(bob, "1", "\U0001F44D 1"));
    ASSERT_TRUE(Answer(bob, "T", "Read which (Enter to go back)? "));
    EXPECT_NE(bob.received.find("Alice"), std::string::npos);
    ASSERT_TRUE(Answer(bob, "\r", "Hello from Alice"));
    ASSERT_TRUE(Answer(bob, "Q", "Read new messages"));

    // Alice sees the reaction on her post and deletes it.
    ASSERT_TRUE(Answer(alice, "A", "Msg 1 of "));
    ASSERT_TRUE(Answer(alice, ">", "[D]elete"));
    EXPECT_NE(alice.received.find("\U0001F44D 1"), std::string::npos) << alice.received;
    ASSERT_TRUE(Answer(alice, "D", "Deleted."));
    EXPECT_TRUE(WaitForLogLine(dir.path, ": Alice deleted message ", 3000));

    EXPECT_EQ(StopServer(server), 0);
}

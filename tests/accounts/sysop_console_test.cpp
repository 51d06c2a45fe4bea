// The sysop console: key decoding, the watch filter, node selection, typing lines, the stop
// question, throwing a caller off, the break-in chat with its caller side, and the main view.
#include <gtest/gtest.h>

#include "accounts/accounts_fixture.h"
#include "accounts/console.h"
#include "accounts/sysop_watch_filter.h"
#include "core/console_screen.h"
#include "core/server_state.h"
#include "messages/teleconference.h"
#include "platform/console.h"
#include "terminal/output.h"

namespace {
// These tests drive the sysop console with raw bytes, key events and clock values, then check
// global state such as Console, ConsoleChatLines and ConsoleOut, the log, and the text queued for
// callers. The first three are tables of cases that need no fixture. The others share ConsoleTest,
// because the console is one global object that has to be reset around each test. Usually Caller
// puts somebody on a node, Console.selected is pointed at it, HandleConsoleKey acts on that node
// and Take reads what the caller was sent. The selection must therefore be set before the K, C or
// W key.
TEST(ConsoleKeys, BytesBecomeKeyEvents) {
    struct Case {
        const char* bytes;
        // Milliseconds between feeding the bytes at 1000 and asking for keys; a lone ESC gives
        // nothing at 1010 but is a key at 1060.
        int64_t waitMs;
        // Expected text and key code. Letters carry the upper-case code whatever their case, so
        // "a" gives 65; arrow keys have a code but no text.
        std::vector<std::pair<std::string, int>> keys;
    } const cases[] = {
        {"a", 0, {{"a", 65}}},
        {"Y\r\n", 0, {{"Y", 89}, {"\r", 13}, {"\n", 13}}},
        {"\x7f\b", 0, {{"\x7f", 8}, {"\b", 8}}},
        {"\x1b[A\x1b[B", 0, {{"", 38}, {"", 40}}},
        {"\x1bOA", 0, {{"", 38}}},
        {"\x1b[15~x", 0, {{"x", 88}}},  // a function key is no key the console takes
        {"\x1b", 10, {}},               // a lone ESC is not a key yet ...
        {"\x1b", 60, {{"\x1b", 27}}},   // ... until nothing has followed it for 50 ms
        {"\xc3\xa9", 0, {{"\xc3\xa9", 0xFFFF}}},
        {"\xc3", 0, {}},  // half a character waits for the rest
    };
    for (const Case& c : cases) {
        // A fresh decoder for each case, so an unfinished sequence such as "\xc3" can't spill into
        // the next one.
        ConsoleKeyDecoder d;
        d.Feed(c.bytes, 1000);
        std::vector<std::pair<std::string, int>> got;
        // Next hands out one key per call and returns false once no complete key is left, so the
        // loop drains the decoder.
        ConsoleKey key;
        while (d.Next(key, 1000 + c.waitMs)) got.emplace_back(key.text, key.code);
        EXPECT_EQ(got, c.keys) << c.bytes;
    }
}

TEST(ConsoleWatch, DropsStringsAndQueriesEvenWhenSplit) {
    struct Case {
        // The pieces in the order they arrive. Some literals are broken after \x1b or \x05 because
        // a hex escape swallows every hex digit that follows: "\x1b7" would be one character, not
        // ESC and 7.
        std::vector<std::string> chunks;
        std::string shown;
    } const cases[] = {
        {{"a\x1b[1;31mred\x1b[0m\x1b[2J\x1b[5;1H"}, "a\x1b[1;31mred\x1b[0m\x1b[2J\x1b[5;1H"},
        {{"x\x1b]0;title\x07y"}, "xy"},
        {{"x\x1b]2;t", "itle\x1b", "\\y"}, "xy"},
        {{"\x1bPq#0;2;0;0;0\x1b\\z"}, "z"},
        {{"\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\."}, "."},
        {{"\x1b[6n\x1b[5n\x1b[c\x1b[>c\x1b[=c\x1b[16t\x1b[18t\x1b[>q\x1b[?2026$p!"}, "!"},
        {{"\x1b[", "6n",
          "ok\x1b"
          "7\x1b"
          "8"},
         "ok\x1b"
         "7\x1b"
         "8"},
        {{"\x05"
          "bell\x07"},
         "bell\x07"},
    };
    for (const Case& c : cases) {
        // One filter sees all chunks of a case, since it has to remember an open string between
        // calls: in "x\x1b]2;t", "itle\x1b", "\\y" even the terminator is split.
        WatchFilter f;
        std::string out;
        for (const auto& chunk : c.chunks) out += f.Filter(chunk);
        EXPECT_EQ(out, c.shown) << c.chunks[0];
    }
}

// Minutes alone below an hour, hours and two-digit minutes below a day, then days and hours. The
// remainder is cut, not rounded: 3700 s is one hour and 100 s, so "1h01".
TEST(ConsoleText, ShortDurations) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0m"},      {59, "0m"},       {3599, "59m"},   {3600, "1h00"},
        {3700, "1h01"}, {86399, "23h59"}, {86400, "1d0h"}, {90000, "1d1h"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(ShortDurationText(s), text) << s;
}

class ConsoleTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        ResetConsole();
        // Four nodes set the point where the selection wraps, and the sysop's name appears in the
        // chat texts.
        BoardSettings.max_nodes = 4;
        BoardSettings.sysop = "Ola";
    }
    void TearDown() override {
        ResetConsole();
        // The stop question sets this flag and the watch test turns on the screen; both are global
        // and would carry over into later tests.
        QuitRequested.store(false);
        ConsoleScreenOn = false;
    }
    static void Type(const std::string& text) {
        // Passes the character's own value as the code, so 'a' arrives as 97 here, where the
        // decoder would report 65.
        for (char c : text) HandleConsoleKey(std::string(1, c), c);
    }
    static std::string Take(Node& node) {
        std::string out = Plain(NodeHarness::Pending(node));
        // Emptying the buffer makes the next Take return only what was sent after this one.
        node.outLen = node.outSent = 0;
        return out;
    }
    bool LoggedLine(const std::string& text) {
        for (const auto& l : Logged())
            if (l == text) return true;
        return false;
    }
};

TEST_F(ConsoleTest, NodeSelectionWraps) {
    SelectConsoleNode(-1);
    EXPECT_EQ(Console.selected, 4);
    SelectConsoleNode(+1);
    EXPECT_EQ(Console.selected, 1);
    // 38 and 40 are the codes the decoder gives for the up and down arrows.
    HandleConsoleKey("", 38);
    EXPECT_EQ(Console.selected, 4);
    HandleConsoleKey("", 40);
    EXPECT_EQ(Console.selected, 1);
    HandleConsoleKey("9", '9');  // a board of four nodes
    EXPECT_EQ(Console.selected, 4);
    HandleConsoleKey("2", '2');
    EXPECT_EQ(Console.selected, 2);
}

TEST_F(ConsoleTest, AMessageToEveryone) {
    Node& ann = Caller(AddUser("Ann"), "Ann");
    // Puts Ann at a line prompt, where a notice is printed at once.
    ann.step = kStepLine;
    HandleConsoleKey("m", 'M');
    ASSERT_EQ(Console.mode, "msg");
    Type("   ");
    HandleConsoleKey("\r", 13);  // only spaces: nothing sent, the prompt stays, now empty
    EXPECT_EQ(Console.mode, "msg");
    EXPECT_EQ(Console.input, "");
    Type(std::string(75, 'x'));
    EXPECT_EQ(Console.input.size(), 70u);  // the 71st character is ignored
    // Backspace removes the last kept character, 70 to 69; the five characters over the limit were
    // never stored.
    HandleConsoleKey("\x7f", 8);
    EXPECT_EQ(Console.input.size(), 69u);
    // Set directly, because Type would send the ESC as key 27, which leaves the prompt.
    Console.input = "Going down \x1b[2J soon";
    HandleConsoleKey("\r", 13);
    EXPECT_EQ(Console.mode, "");
    EXPECT_NE(Take(ann).find("** Sysop: Going down [2J soon **"), std::string::npos);
    EXPECT_TRUE(LoggedLine("console: a message to everyone"));

    HandleConsoleKey("M", 'M');
    HandleConsoleKey("\x1b", 27);
    EXPECT_EQ(Console.mode, "");
}

TEST_F(ConsoleTest, LogViewAndStopQuestionLeaveOnAnyKey) {
    HandleConsoleKey("L", 'L');
    EXPECT_EQ(Console.mode, "log");
    HandleConsoleKey("", 16);  // a lone Shift
    EXPECT_EQ(Console.mode, "");
    HandleConsoleKey("q", 'Q');
    HandleConsoleKey("n", 'N');
    EXPECT_EQ(Console.mode, "");
    EXPECT_FALSE(QuitRequested.load());
    HandleConsoleKey("Q", 'Q');
    HandleConsoleKey("y", 'Y');
    EXPECT_TRUE(QuitRequested.load());
    EXPECT_TRUE(LoggedLine("the sysop stopped the BBS at the console"));
}

TEST_F(ConsoleTest, ThrowingACallerOff) {
    HandleConsoleKey("K", 'K');  // a free node: nothing
    Node& ann = Caller(AddUser("Ann"), "Ann");
    Console.selected = ann.number;
    HandleConsoleKey("k", 'K');
    // The hang-up is only marked here, so the farewell is still in the node's buffer for Take to
    // read.
    EXPECT_TRUE(ann.hangingUp);
    EXPECT_NE(Take(ann).find("The sysop has ended your call."), std::string::npos);
    EXPECT_TRUE(
        LoggedLine("node " + std::to_string(ann.number) + ": Ann thrown off at the console"));
}

TEST_F(ConsoleTest, BreakInChatBothWays) {
    // User id 0 means a guest without an account.
    Node& guest = Caller(0, "Guest");
    Console.selected = guest.number;
    HandleConsoleKey("C", 'C');  // a guest can't be chatted with
    EXPECT_EQ(Console.mode, "");

    Node& ann = Caller(AddUser("Ann"), "Ann");
    Console.selected = ann.number;
    HandleConsoleKey("c", 'C');
    ASSERT_EQ(Console.mode, "chat");
    EXPECT_EQ(ann.state, 111);
    EXPECT_NE(Take(ann).find("*** Ola, the sysop, has broken in for a chat. ***"),
              std::string::npos);
    // Notices and the sysop's own lines begin with '>', while the caller's lines don't.
    EXPECT_EQ(ConsoleChatLines, std::vector<std::string>{">Ann is listening."});

    harness.Input(ann, "  hello there  ");
    EXPECT_EQ(ConsoleChatLines.back(), "Ann: hello there");
    Type("hi Ann");
    HandleConsoleKey("\r", 13);
    EXPECT_EQ(ConsoleChatLines.back(), ">Ola: hi Ann");
    EXPECT_NE(Take(ann).find("Ola: hi Ann"), std::string::npos);
    EXPECT_EQ(ann.state, 111);

    HandleConsoleKey("\x1b", 27);
    EXPECT_EQ(Console.mode, "");
    EXPECT_NE(Take(ann).find("*** The chat is over: back to the BBS. ***"), std::string::npos);
    // Leaving the chat sets where the caller goes next and clears the chat's own variable.
    EXPECT_EQ(Var(ann, "next"), "10");
    EXPECT_EQ(Var(ann, "conBack"), "");
    harness.Input(ann, "late line");  // not in a chat any more: to the main menu
    EXPECT_EQ(ConsoleChatLines.back(), ">Ola: hi Ann");
}

TEST_F(ConsoleTest, ServiceLeavesWatchAndChatWhenTheCallerGoes) {
    ConsoleScreenOn = true;
    Node& ann = Caller(AddUser("Ann"), "Ann");
    Console.selected = ann.number;
    HandleConsoleKey("W", 'W');
    ASSERT_EQ(Console.mode, "watch");
    // The watch copies the caller's output to stdout, so it has to be captured to be checked.
    testing::internal::CaptureStdout();
    PrintLine(ann, "typed\x1b]0;evil\x07 on");
    ServiceConsole();
    std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find("typed on"), std::string::npos);
    EXPECT_EQ(shown.find("evil"), std::string::npos);

    HangUp(ann);
    // Frees the node by hand; ServiceConsole finds the watched caller gone on its next run.
    ann.inUse = 0;
    testing::internal::CaptureStdout();
    ServiceConsole();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Console.mode, "");
    EXPECT_TRUE(LoggedLine("console: the watched caller has gone"));

    Node& bob = Caller(AddUser("Bob"), "Bob");
    StartSysopChat(bob.number);
    ASSERT_EQ(Console.mode, "chat");
    // Counted after the chat has begun, so lines logged while starting it don't matter.
    const size_t lines = Logged().size();
    bob.inUse = 0;
    testing::internal::CaptureStdout();
    ServiceConsole();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Console.mode, "");
    EXPECT_EQ(Logged().size(), lines);  // a chat partner leaving logs nothing
}

TEST_F(ConsoleTest, MainViewListsNodesToHalfTheHeight) {
    BoardSettings.max_nodes = 32;
    Console.height = 24;
    Node* last = nullptr;
    // Fills nodes 1 to 20 in order; only the first has a name, with an escape sequence in it.
    for (int i = 0; i < 20; ++i) last = &Caller(0, i == 0 ? "Ann\x1b[2J" : "");
    ASSERT_EQ(last->number, 20);
    DrawConsole();
    const std::string out = ConsoleOut;
    EXPECT_NE(out.find("Node  Who"), std::string::npos);
    EXPECT_NE(out.find("   9  "), std::string::npos);
    EXPECT_EQ(out.find("  10  "), std::string::npos);  // rows 3 to 11: nodes 1 to 9
    // Nodes 21 to 32 are free and get one summary line instead of a row each.
    EXPECT_NE(out.find("nodes 21 to 32 are waiting for callers too"), std::string::npos);
    EXPECT_NE(out.find("Ann[2J"), std::string::npos);  // control characters removed
    EXPECT_NE(out.find("calls 0   messages "), std::string::npos);
    EXPECT_NE(out.find("Up/Down node  W watch"), std::string::npos);
}
}  // namespace

// Three callers on together, each with Debian's telnet in a tmux window of its own: the
// teleconference as they see it, a line's pipe colours as a real terminal draws them (the
// bytes replayed through a headless xterm), and the lobby's last lines on page 888.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/e2e_caller.h"
#include "support/tmux_window.h"
#include "support/xterm_replay.h"

namespace {

// Drives three telnet windows through one lobby and checks each message on the screens of those
// who should see it. Every step sends keys and then waits for text in some window, which keeps the
// three sessions in a known order. One of Ben's lines is also captured as raw bytes from Ann's
// side, searched for stray control characters and, where the replay tool is ready, redrawn to
// compare cell colours. Late lobby lines are read back from a teletext page.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CommunityTmuxE2e, ThreeCallersMeetInTheTeleconference) {
    if (!TmuxAndTelnetPresent())
        GTEST_SKIP() << "tmux or telnet missing (scripts/lib/deps.sh installs them)";
    Board board;
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) {
        db.User(11, "Ann", 50);
        db.User(12, "Ben", 50);
        db.User(13, "Cid", 50);
        db.Exec("UPDATE users SET colours = 1, charset = 0");
    }));
    TmuxWindow a("ann"), b("ben"), c("cid");
    ASSERT_TRUE(a.Start(board.port));
    ASSERT_TRUE(a.LogOn("Ann", kCallerPassword));
    ASSERT_TRUE(b.Start(board.port));
    ASSERT_TRUE(b.LogOn("Ben", kCallerPassword));
    ASSERT_TRUE(c.Start(board.port));
    ASSERT_TRUE(c.LogOn("Cid", kCallerPassword));

    // Ben's arrival is awaited in Ann's window before Cid enters, so the lobby list comes out as
    // Ann, Ben, Cid.
    a.Keys("C");
    ASSERT_TRUE(a.WaitFor("In #lobby now: Ann"));
    b.Keys("C");
    ASSERT_TRUE(a.WaitFor("** Ben has joined #lobby **"));
    c.Keys("C");
    ASSERT_TRUE(c.WaitFor("In #lobby now: Ann, Ben, Cid"));

    const std::string capture = board.dir.path + "/ann.bin";
    // The capture has to be running before Ben types, or his line would be missing from the file.
    ASSERT_TRUE(a.CaptureTo(capture));
    // The bell and the 0x01 byte must vanish on the way: the text awaited below has "there now"
    // with nothing but a space between.
    b.Keys("hello |14there\a\x01 now\r");
    ASSERT_TRUE(a.WaitFor("<Ben> hello there now"));
    ASSERT_TRUE(c.WaitFor("<Ben> hello there now"));
    const std::string bytes = ReadBytes(capture);
    for (char ch : bytes) {
        // Through unsigned char, UTF-8 bytes from 0x80 up count as printable; a signed char would
        // make them negative and fail the test below 0x20.
        const auto u = static_cast<unsigned char>(ch);
        EXPECT_TRUE(u >= 0x20 || ch == '\x1b' || ch == '\r' || ch == '\n' || ch == '\b')
            << "control character " << static_cast<int>(u) << " passed";
    }
    if (XtermReplayReady()) {
        XtermScreen s = ReplayThroughXterm(capture, 80, 24);
        ASSERT_EQ(s.size(), 24u);
        int found = -1;
        size_t at = std::string::npos;
        // The assignment inside the condition leaves the match's column in at when the loop stops.
        // "<Ben> " is 6 cells wide, so the h is at + 6, and "hello " is 6 more, so the t is at +
        // 12.
        for (int y = 0; y < 24 && found < 0; ++y)
            if ((at = XtermRowText(s, y, 0, 80).find("<Ben> hello there")) != std::string::npos)
                found = y;
        ASSERT_GE(found, 0) << bytes;
        const auto& hello = s[found][at + 6];
        const auto& there = s[found][at + 12];
        EXPECT_EQ(hello[0], "h");
        EXPECT_EQ(there[0], "t");
        // |14 is bright yellow: palette 11, or 3 drawn bold.
        const int fg = there[2].get<int>();
        EXPECT_TRUE(there[1] == "p" && (fg == 11 || (fg == 3 && there[6] == 1))) << there.dump();
        // The two words must differ, which shows that the colour starts at the code and not at the
        // start of the line.
        EXPECT_NE(hello.dump(), there.dump());
    }

    // Each command, and who sees what it brings.
    struct Seen {
        TmuxWindow* who;
        const char* text;
    };
    struct Step {
        TmuxWindow* by;
        const char* keys;
        std::vector<Seen> seen;
    };
    // Order matters here: /who runs while all three are still in the lobby, /rooms needs Ben
    // already in his new room, and Cid's /q comes last because the T typed later needs the main
    // menu.
    const Step steps[] = {
        {&a, "/me waves\r", {{&b, "* Ann waves"}, {&c, "* Ann waves"}}},
        {&a, "/who\r", {{&a, "In #lobby: Ann, Ben, Cid"}}},
        {&b,
         "/join Caf\xc3\xa9 Talk!\r",
         {{&b, "Now in #cafe-talk with: Ben"}, {&a, "** Ben went to #cafe-talk **"}}},
        {&b, "/rooms\r", {{&b, "Rooms in use: #lobby #cafe-talk"}}},
        {&b,
         "/tell bob@Some Board hi\r",
         {{&b, "/tell handle@BBS and what to say (Orvlink isn't on here)"}}},
        {&c, "/q\r", {{&a, "** Cid has left #lobby **"}, {&c, "Main"}}},
    };
    for (const Step& step : steps) {
        step.by->Keys(step.keys);
        for (const Seen& seen : step.seen) ASSERT_TRUE(seen.who->WaitFor(seen.text)) << step.keys;
    }

    // Five more lobby lines: the memory keeps the last four, which page 888 shows.
    for (const char* line :
         {"first line", "second line", "third line", "fourth line", "fifth line"}) {
        a.Keys(std::string(line) + "\r");
        ASSERT_TRUE(a.WaitFor(line));
    }
    // Cid left the lobby before the five lines were typed, so his window can only get them from
    // the page.
    c.Keys("T");
    ASSERT_TRUE(c.WaitFor("back to the BBS"));
    c.Keys("888");
    ASSERT_TRUE(c.WaitFor("Ann: fifth line"));
    const std::string page = c.Joined();
    for (const char* shown : {"Ann: second line", "Ann: third line", "Ann: fourth line"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
    EXPECT_EQ(page.find("first line"), std::string::npos) << page;
    EXPECT_EQ(board.Stop(), 0);
}

}  // namespace

// The main road of a call through the real binary over telnet: joining as the first caller,
// calling again with a wrong and then the right password, the main menu and its lists and
// screens, a guest, plain mode, the account rest and the address ban, and the log-on badges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/board_db.h"
#include "support/e2e_caller.h"

namespace {

const char kPassword[] = "secret1";

// Joins as Tester from Oslo with UTF-8 and waits for the after-login screen's key prompt.
void Join(Caller& caller, const std::string& handle = "Tester") {
    ASSERT_TRUE(caller.Type("NEW\r"));
    ASSERT_TRUE(caller.See("Joining E2E Test BBS\r\n"));
    ASSERT_TRUE(caller.See("Handle: "));
    ASSERT_TRUE(caller.Type(handle + "\r"));
    ASSERT_TRUE(caller.See("Password (4 or more characters): "));
    ASSERT_TRUE(caller.Type(std::string(kPassword) + "\r"));
    ASSERT_TRUE(caller.See("The same again: "));
    ASSERT_TRUE(caller.Type(std::string(kPassword) + "\r"));
    ASSERT_TRUE(caller.See("Where are you calling from? "));
    ASSERT_TRUE(caller.Type("Oslo\r"));
    ASSERT_TRUE(caller.See("Which of these looks right on your screen?\r\n"));
    ASSERT_TRUE(caller.See("Choose U, C or A: "));
    ASSERT_TRUE(caller.Type("U"));
    ASSERT_TRUE(caller.See("Welcome aboard, " + handle + "!\r\n"));
}

// G, Y at the main menu: the goodbye, then the board hangs up.
void LogOff(Board& board, Caller& caller, const std::string& handle) {
    ASSERT_TRUE(caller.Type("G"));
    ASSERT_TRUE(caller.See("Log off now? [Y/n] "));
    ASSERT_TRUE(caller.Type("Y"));
    ASSERT_TRUE(caller.See("Thanks for calling E2E Test BBS, " + handle + "!\r\n"));
    ASSERT_TRUE(caller.See("You were on for a while; come back soon.\r\n\r\n"));
    ASSERT_TRUE(caller.See("Orvik 1.1.0 - written in C++ - "));
    EXPECT_TRUE(caller.client.WaitForClose(7000));
    // The node is free again once the board has logged the end of the call.
    EXPECT_TRUE(WaitForLogLine(board.dir.path, handle + " left after", 5000));
}

// The hour badge the board's first recorded call earns: a server under a faked clock (as CI's
// night runs are) may not see the local hour a zone was chosen for, so the test reads the hour
// the board stored. Empty key when the hour earns none.
struct HourBadge {
    std::string key, notice;
};
HourBadge HourBadgeOfFirstCall(const std::string& folder) {
    const std::string hour = QueryBoardValue(
        folder, "SELECT CAST(strftime('%H', at, 'unixepoch') AS INTEGER) FROM callers ORDER BY id");
    const int h = hour.empty() ? 12 : std::atoi(hour.c_str());
    if (h < 5)
        return {"night-owl", "** A badge: Night owl - you called between midnight and five! **"};
    if (h < 7)
        return {"early-bird",
                "** A badge: Early bird - you called between five and seven in the morning! **"};
    return {};
}

// Sets TZ for the server about to start and puts the test process's own zone back after it.
struct ZoneForChild {
    std::string saved;
    bool had = false;
    explicit ZoneForChild(const std::string& zone) {
        const char* old = getenv("TZ");
        had = old != nullptr;
        if (had) saved = old;
        setenv("TZ", zone.c_str(), 1);
    }
    ~ZoneForChild() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

}  // namespace

TEST(AccountsE2e, FirstCallerJoinsAsSysopThenCallsAgainAndWalksTheMenu) {
    Board board;
    ASSERT_TRUE(board.Start());
    {
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        Join(caller);
        ASSERT_TRUE(caller.See("Hello, Tester!\r\n"));
        EXPECT_TRUE(caller.See(
            "You're the first user, so you're the sysop: ! at the main menu is yours.\r\n"));
        EXPECT_TRUE(caller.See("You've called 1 times. Last time: never.\r\n"));
        ASSERT_TRUE(caller.See("Press a key"));
        ASSERT_TRUE(caller.Type(" "));
        std::string menu;
        ASSERT_TRUE(caller.See("? on most screens shows what its keys do.\r\n", 5000, &menu));
        EXPECT_NE(menu.find("Main menu"), std::string::npos);
        EXPECT_NE(menu.find(" [W] Who's online"), std::string::npos);
        EXPECT_NE(menu.find(" [!] Sysop menu"), std::string::npos);  // level 100
        EXPECT_TRUE(caller.See("] Main \xc2\xbb "));
        LogOff(board, caller, "Tester");
    }
    auto users = QueryBoardDb(board.dir.path,
                              "SELECT handle, level, pass, location, charset, calls FROM users");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0][0], "Tester");
    EXPECT_EQ(users[0][1], "100");
    EXPECT_EQ(users[0][2].rfind("$2b$10$", 0), 0u) << users[0][2];
    EXPECT_EQ(users[0][2].size(), 60u);
    EXPECT_EQ(users[0][2].find(kPassword), std::string::npos);
    EXPECT_EQ(users[0][3], "Oslo");
    EXPECT_EQ(users[0][4], "0");
    EXPECT_EQ(users[0][5], "1");

    // The second call: one wrong password, then the right one, in a different case of handle.
    Caller caller;
    ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
    ASSERT_TRUE(caller.Type("  tESTER \r"));
    ASSERT_TRUE(caller.See("Password: "));
    ASSERT_TRUE(caller.Type("not it\r"));
    ASSERT_TRUE(caller.See("That isn't right.\r\n"));
    ASSERT_TRUE(caller.See("Password: "));
    ASSERT_TRUE(caller.Type(std::string(kPassword) + "\r"));
    std::string after;
    ASSERT_TRUE(caller.See("Press a key", 5000, &after));
    EXPECT_NE(after.find("Hello, Tester!\r\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("You're the first user"), std::string::npos);
    EXPECT_NE(after.find("You've called 2 times. Last time: "), std::string::npos) << after;
    EXPECT_NE(after.find("There are 1 messages you haven't read.\r\n"), std::string::npos);
    EXPECT_NE(after.find("You have 1h 00m today."), std::string::npos) << after;
    EXPECT_TRUE(
        WaitForLogLine(board.dir.path, "node 1: wrong password for Tester from 127.0.0.1", 2000));
    ASSERT_TRUE(caller.Type(" "));
    ASSERT_TRUE(caller.See("] Main \xc2\xbb "));

    std::string screen;
    ASSERT_TRUE(caller.Type("W"));
    ASSERT_TRUE(caller.See("Who's online", 5000));
    ASSERT_TRUE(caller.See("[Enter] done", 5000, &screen));
    EXPECT_NE(screen.find("Node  Who                   Via        Doing                  On for\r\n"
                          "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80  "),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("   1  Tester                telnet     at the menus           0m\r\n"),
              std::string::npos)
        << screen;
    ASSERT_TRUE(caller.Type("Q"));
    ASSERT_TRUE(caller.See("] Main \xc2\xbb "));

    ASSERT_TRUE(caller.Type("L"));
    ASSERT_TRUE(caller.See("Last callers", 5000));
    ASSERT_TRUE(caller.See("[Enter] done", 5000, &screen));
    EXPECT_NE(screen.find("Who                   Node  Via        When\r\n"), std::string::npos)
        << screen;
    // Both calls, newest first; the second is still on.
    EXPECT_EQ(CountOf(screen, "Tester                   1  telnet     "), 2) << screen;
    ASSERT_TRUE(caller.Type("Q"));
    ASSERT_TRUE(caller.See("] Main \xc2\xbb "));

    ASSERT_TRUE(caller.Type("U"));
    ASSERT_TRUE(caller.See("Users", 5000));
    ASSERT_TRUE(caller.See("[Enter] done", 5000, &screen));
    EXPECT_NE(screen.find("Handle                Location              Lvl  Calls  Posts  Last on"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Tester                Oslo                  100      2      0  "),
              std::string::npos)
        << screen;
    ASSERT_TRUE(caller.Type("Q"));
    ASSERT_TRUE(caller.See("] Main \xc2\xbb "));

    ASSERT_TRUE(caller.Type("Y"));
    ASSERT_TRUE(caller.See("Your stats"));
    ASSERT_TRUE(caller.See("Press a key", 5000, &screen));
    for (const char* line : {"Handle      Tester\r\n", "Location    Oslo\r\n",
                             "Level       100\r\n", "Calls       2\r\n", "Posts       0\r\n",
                             "Uploads     0   Downloads 0\r\n", "Oneliners   0\r\n"}) {
        EXPECT_NE(screen.find(line), std::string::npos) << line << screen;
    }
    // A call at night or early in the morning earns its hour's badge; any other is none yet.
    const std::string badges = HourBadgeOfFirstCall(board.dir.path).key.empty()
                                   ? "Badges      none yet: post, call, play, draw ...\r\n"
                                   : "Badges      1 of 26\r\n";
    EXPECT_NE(screen.find(badges), std::string::npos) << badges << screen;
    EXPECT_NE(screen.find("Time today  0m used, 1h 00m left"), std::string::npos) << screen;
    ASSERT_TRUE(caller.Type(" "));
    ASSERT_TRUE(caller.See("] Main \xc2\xbb "));

    ASSERT_TRUE(caller.Type("I"));
    ASSERT_TRUE(caller.See("System information"));
    ASSERT_TRUE(caller.See("Press a key", 5000, &screen));
    for (const std::string& line :
         {std::string("System      E2E Test BBS\r\n"),
          std::string("Software    Orvik 1.1.0, written in C++\r\n"),
          std::string("Nodes       1 in use of 32\r\n"), std::string("Users       1\r\n"),
          std::string("Calls       2\r\n"), std::string("Ways in:\r\n"),
          "  telnet    localhost " + std::to_string(board.port) + "\r\n"}) {
        EXPECT_NE(screen.find(line), std::string::npos) << line << screen;
    }
    ASSERT_TRUE(caller.Type(" "));
    ASSERT_TRUE(caller.See("] Main \xc2\xbb "));
    LogOff(board, caller, "Tester");
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT COUNT(*) FROM callers WHERE user = 1"), "2");
    EXPECT_EQ(StopServer(board.server), 0);
}

TEST(AccountsE2e, AGuestLooksAroundAndLeaves) {
    Board board;
    ASSERT_TRUE(board.Start("[time]\r\n10 = 30\r\n20 = 60\r\n50 = 120\r\n90 = 0\r\n"));
    Caller caller;
    ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
    ASSERT_TRUE(caller.Type("guest\r"));
    std::string after;
    ASSERT_TRUE(caller.See("Press a key", 5000, &after));
    EXPECT_NE(after.find("Hello, Guest1!\r\n"), std::string::npos) << after;
    EXPECT_NE(
        after.find("You're a guest: you can read, but not post. Type NEW at login to join.\r\n"),
        std::string::npos);
    EXPECT_EQ(after.find("You've called"), std::string::npos);
    EXPECT_NE(after.find("You have 30m today."), std::string::npos) << after;  // level 10
    ASSERT_TRUE(caller.Type(" "));
    std::string menu;
    ASSERT_TRUE(caller.See("] Main \xc2\xbb ", 5000, &menu));
    EXPECT_EQ(menu.find("Sysop menu"), std::string::npos);
    ASSERT_TRUE(caller.Type("Y"));
    ASSERT_TRUE(caller.See("Guests have no stats. Type NEW at login to join.\r\n"));
    ASSERT_TRUE(caller.See("Press a key"));
    ASSERT_TRUE(caller.Type(" "));
    ASSERT_TRUE(caller.See("] Main \xc2\xbb "));
    ASSERT_TRUE(caller.Type("W"));
    ASSERT_TRUE(caller.See("   1  Guest1                telnet     at the menus"));
    ASSERT_TRUE(caller.Type("Q"));
    ASSERT_TRUE(caller.See("] Main \xc2\xbb "));
    LogOff(board, caller, "Guest1");
    // A guest is in the callers list but has no account.
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT COUNT(*) FROM users"), "0");
    auto calls = QueryBoardDb(board.dir.path, "SELECT user, name, node, iface FROM callers");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"0", "Guest1", "1", "telnet"}));
    EXPECT_EQ(StopServer(board.server), 0);
}

// After PLAIN nothing the board sends holds an escape sequence: the guest's screens, the menu
// and the goodbye all come as text alone.
TEST(AccountsE2e, PlainAtTheHandlePromptStopsEveryEscapeSequence) {
    Board board;
    ASSERT_TRUE(board.Start());
    Caller caller;
    ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
    ASSERT_TRUE(caller.Type("Plain\r"));
    const std::string notice =
        "Plain text from now on: no colours, no pictures, and nothing moves the cursor. You can "
        "change it in Your settings.";
    ASSERT_TRUE(caller.See(notice));
    size_t from = caller.client.received.find(notice);
    ASSERT_NE(from, std::string::npos);
    std::string prompt;
    ASSERT_TRUE(caller.See("Your handle: ", 5000, &prompt));
    EXPECT_EQ(prompt.find("Using a screen reader?"), std::string::npos) << prompt;
    ASSERT_TRUE(caller.Type("GUEST\r"));
    ASSERT_TRUE(caller.See("Press a key"));
    ASSERT_TRUE(caller.Type(" "));
    ASSERT_TRUE(caller.See("? on most screens shows what its keys do."));
    ASSERT_TRUE(caller.Type("W"));
    ASSERT_TRUE(caller.See("Guest1"));
    ASSERT_TRUE(caller.Type("Q"));
    ASSERT_TRUE(caller.See("? on most screens shows what its keys do."));
    LogOff(board, caller, "Guest1");
    std::string after = caller.client.received.substr(from);
    EXPECT_EQ(after.find('\x1b'), std::string::npos) << after;
    EXPECT_EQ(StopServer(board.server), 0);
}

// Loopback is left out of allow so that it can rest and be banned: one wrong password rests the
// account, and the fourth wrong password from the address bans it.
TEST(AccountsE2e, WrongPasswordsRestTheAccountAndBanTheAddress) {
    Board board;
    ASSERT_TRUE(
        board.Start("[security]\r\naccount_fails = 1\r\nlogin_fails = 4\r\nallow = 192.0.2.1\r\n"));
    {
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        Join(caller);
        // Loopback is a local address, so the first account is still the sysop.
        ASSERT_TRUE(caller.See("You're the first user, so you're the sysop"));
        ASSERT_TRUE(caller.See("Press a key"));
        ASSERT_TRUE(caller.Type(" "));
        ASSERT_TRUE(caller.See("] Main \xc2\xbb "));
        LogOff(board, caller, "Tester");
    }
    const std::string rest =
        "That account has had too many wrong passwords just now: it takes none for a few "
        "minutes.\r\n";
    {
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        ASSERT_TRUE(caller.Type("Tester\r"));
        ASSERT_TRUE(caller.See("Password: "));
        ASSERT_TRUE(caller.Type("wrong\r"));
        ASSERT_TRUE(caller.See("That isn't right.\r\n"));
        EXPECT_TRUE(WaitForLogLine(board.dir.path,
                                   "security: Tester's account rests for 15 minutes after 1 "
                                   "wrong passwords (the last from 127.0.0.1)",
                                   2000));
        // Resting: even the right password is refused, and counts as a try of the call.
        ASSERT_TRUE(caller.See("Password: "));
        ASSERT_TRUE(caller.Type(std::string(kPassword) + "\r"));
        ASSERT_TRUE(caller.See(rest));
        ASSERT_TRUE(caller.See("Password: "));
        ASSERT_TRUE(caller.Type(std::string(kPassword) + "\r"));
        ASSERT_TRUE(caller.See("Too many tries. Goodbye."));
        EXPECT_TRUE(caller.client.WaitForClose(7000));
    }
    EXPECT_EQ(board.Log().find("banned 127.0.0.1"), std::string::npos);
    {
        // The fourth failure from the address: the ban is made, this call goes on.
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        ASSERT_TRUE(caller.Type("Tester\r"));
        ASSERT_TRUE(caller.See("Password: "));
        ASSERT_TRUE(caller.Type(std::string(kPassword) + "\r"));
        ASSERT_TRUE(caller.See(rest));
        EXPECT_TRUE(WaitForLogLine(board.dir.path,
                                   "banned 127.0.0.1 for 60 minutes: 4 wrong passwords", 2000));
    }
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT reason FROM bans WHERE ip = '127.0.0.1'"),
              "4 wrong passwords");
    Caller refused;
    ASSERT_TRUE(refused.client.Connect(board.port, 2000));
    EXPECT_TRUE(refused.client.WaitForClose(5000));
    EXPECT_EQ(refused.client.received,
              "Sorry, connections from 127.0.0.1 are not allowed (4 wrong passwords).\r\n");
    EXPECT_TRUE(WaitForLogLine(board.dir.path, "turned away 127.0.0.1: 4 wrong passwords", 2000));
    // Nothing was logged in on the way: the account's calls are those of the joining call.
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT calls FROM users"), "1");
    EXPECT_EQ(StopServer(board.server), 0);
}

// A RIPscrip terminal at three in the morning: the first log-on earns Night owl and Graphic
// detail, each told once; the next log-on earns and tells nothing.
TEST(AccountsE2e, TheFirstLogOnEarnsItsBadgesOnce) {
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    int ahead = (27 - utc.tm_hour) % 24;  // local hour 3, unless a faked clock moves the zone
    Board board;
    {
        ZoneForChild zone("XYZ-" + std::to_string(ahead));
        ASSERT_TRUE(board.Start());
    }
    const std::string graphics =
        "** A badge: Graphic detail - you called with a RIPscrip or Sixel terminal! **";
    HourBadge hour;
    {
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kRipCursorAfterBanner));
        Join(caller);
        ASSERT_TRUE(caller.See("Press a key"));
        // The notices come over the key prompt; give any second telling time to arrive.
        std::string shown = caller.Rest(1500);
        hour = HourBadgeOfFirstCall(board.dir.path);
        const size_t earned = hour.key.empty() ? 1 : 2;
        if (!hour.key.empty()) {
            EXPECT_EQ(CountOf(shown, hour.notice), 1) << shown;
        }
        EXPECT_EQ(CountOf(shown, graphics), 1) << shown;
        ASSERT_TRUE(caller.Type(" "));
        ASSERT_TRUE(caller.See("] Main "));
        ASSERT_TRUE(caller.Type("Y"));
        std::string stats;
        ASSERT_TRUE(caller.See("Press a key", 5000, &stats));
        EXPECT_NE(stats.find("Badges      " + std::to_string(earned) + " of 26\r\n"),
                  std::string::npos)
            << stats;
        // Badges made in the same second may come in either order.
        EXPECT_NE(stats.find(std::to_string(earned) + " of 26\r\n            ["), std::string::npos)
            << stats;
        EXPECT_NE(stats.find("[Graphic detail] "), std::string::npos) << stats;
        EXPECT_EQ(CountOf(stats, "** A badge:"), 0);
        ASSERT_TRUE(caller.Type(" "));
        ASSERT_TRUE(caller.See("] Main "));
        LogOff(board, caller, "Tester");
    }
    std::vector<std::vector<std::string>> expected = {{"1", "graphics"}};
    if (!hour.key.empty()) expected.push_back({"1", hour.key});
    EXPECT_EQ(QueryBoardDb(board.dir.path, "SELECT user, badge FROM badges ORDER BY badge"),
              expected);
    std::string log = board.Log();
    EXPECT_EQ(CountOf(log, "badge: Tester earned Graphic detail"), 1) << log;
    EXPECT_EQ(CountOf(log, "badge: "), static_cast<int>(expected.size())) << log;

    Caller again;
    ASSERT_TRUE(again.Connect(board.port, Probes::kRipCursorAfterBanner));
    ASSERT_TRUE(again.Type("Tester\r"));
    ASSERT_TRUE(again.See("Password: "));
    ASSERT_TRUE(again.Type(std::string(kPassword) + "\r"));
    ASSERT_TRUE(again.See("You've called 2 times."));
    ASSERT_TRUE(again.See("Press a key"));
    // A second call may earn the next hour's badge when the clock has just passed five or seven;
    // never one already held.
    const std::string later = again.Rest(1000);
    EXPECT_EQ(CountOf(later, graphics), 0) << later;
    if (!hour.key.empty()) {
        EXPECT_EQ(CountOf(later, hour.notice), 0) << later;
    }
    ASSERT_TRUE(again.Type(" "));
    ASSERT_TRUE(again.See("] Main "));
    LogOff(board, again, "Tester");
    EXPECT_EQ(QueryBoardValue(board.dir.path,
                              "SELECT COUNT(*) FROM badges WHERE badge IN ('graphics', '" +
                                  (hour.key.empty() ? std::string("graphics") : hour.key) + "')"),
              std::to_string(expected.size()));
    EXPECT_EQ(StopServer(board.server), 0);
}

// A terminal that answers no probe is asked after 1.8 s; 1 gives ANSI in CP437.
TEST(AccountsE2e, ASilentTerminalIsAskedAndOneGivesCp437Ansi) {
    Board board;
    ASSERT_TRUE(board.Start());
    Caller caller;
    ASSERT_TRUE(caller.client.Connect(board.port, 2000));
    const std::string question =
        "\r\nE2E TEST BBS: YOUR TERMINAL DIDN'T ANSWER.\r\n\r\n"
        " 1 ANSI (PC)      2 PLAIN TEXT\r\n"
        " 3 COMMODORE 64   4 ATARI 8-BIT\r\n"
        " 5 BBC MODE 7     6 AVATAR (PC)\r\n\r\n"
        "(C64: JUST PRESS DEL. ATARI: RETURN.)\r\n"
        "WHICH? ";
    ASSERT_TRUE(caller.client.ReadUntil(question, 4000));
    ASSERT_TRUE(caller.Type("7x"));  // not a choice: the question stays
    EXPECT_FALSE(caller.client.ReadUntil("Your handle", 500));
    ASSERT_TRUE(caller.Type("1"));
    ASSERT_TRUE(caller.See("Your handle: "));
    size_t welcome = caller.client.received.find(question) + question.size();
    EXPECT_NE(caller.client.received.find("\x1b[", welcome), std::string::npos);
    ASSERT_TRUE(caller.Type("GUEST\r"));
    ASSERT_TRUE(caller.See("Press a key"));
    ASSERT_TRUE(caller.Type(" "));
    ASSERT_TRUE(caller.See("] Main \xaf "));  // CP437's », no UTF-8
    LogOff(board, caller, "Guest1");
    EXPECT_EQ(StopServer(board.server), 0);
}

// Two callers at once: the same account can't be on twice, a log-on is told to the others,
// and who's online lists both nodes.
TEST(AccountsE2e, TwoCallersAtOnceSeeEachOther) {
    Board board;
    ASSERT_TRUE(board.Start());
    Caller first;
    ASSERT_TRUE(first.Connect(board.port, Probes::kCursorAfterBanner));
    Join(first);
    ASSERT_TRUE(first.See("Press a key"));
    ASSERT_TRUE(first.Type(" "));
    ASSERT_TRUE(first.See("] Main \xc2\xbb "));

    Caller second;
    ASSERT_TRUE(second.Connect(board.port, Probes::kCursorAfterBanner));
    ASSERT_TRUE(second.Type("TESTER\r"));
    ASSERT_TRUE(second.See("Tester is already on node 1.\r\n"));
    ASSERT_TRUE(second.See("Your handle: "));
    Join(second, "Other One");
    EXPECT_TRUE(first.See("** Other One has logged on to node 2 **"));
    ASSERT_TRUE(second.See("Press a key"));
    std::string after = second.Rest(300);
    EXPECT_EQ(after.find("You're the first user"), std::string::npos);
    ASSERT_TRUE(second.Type(" "));
    std::string menu;
    ASSERT_TRUE(second.See("] Main \xc2\xbb ", 5000, &menu));
    EXPECT_EQ(menu.find("Sysop menu"), std::string::npos);  // new_user_level 20
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT level FROM users WHERE handle = 'Other One'"),
              "20");
    ASSERT_TRUE(second.Type("W"));
    std::string screen;
    ASSERT_TRUE(second.See("[Enter] done", 5000, &screen));
    EXPECT_NE(screen.find("   1  Tester                telnet     at the menus"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("   2  Other One             telnet     at the menus"), std::string::npos)
        << screen;
    ASSERT_TRUE(second.Type("Q"));
    ASSERT_TRUE(second.See("] Main \xc2\xbb "));
    LogOff(board, second, "Other One");
    LogOff(board, first, "Tester");
    EXPECT_EQ(StopServer(board.server), 0);
}

// The ways a call ends before anyone is in: the leaving words, five unknown handles, three
// wrong passwords whatever the handles.
TEST(AccountsE2e, CallsThatEndAtTheDoor) {
    Board board;
    ASSERT_TRUE(board.Start());
    {
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        ASSERT_TRUE(caller.Type("bye\r"));
        EXPECT_TRUE(caller.See("Goodbye!\r\n"));
        EXPECT_TRUE(caller.client.WaitForClose(7000));
    }
    {
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        for (int i = 1; i <= 5; ++i) {
            std::string name = "Nobody" + std::to_string(i);
            ASSERT_TRUE(caller.Type(" " + name + " \r"));
            ASSERT_TRUE(caller.See("There's nobody called " + name + " here.\r\n")) << i;
            if (i < 5) {
                ASSERT_TRUE(caller.See("Your handle: ")) << i;
            }
        }
        EXPECT_TRUE(caller.client.WaitForClose(7000));
        EXPECT_EQ(caller.Rest(0).find("Your handle: "), std::string::npos);
    }
    {
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        Join(caller);
        ASSERT_TRUE(caller.See("Press a key"));
        ASSERT_TRUE(caller.Type(" "));
        ASSERT_TRUE(caller.See("] Main \xc2\xbb "));
        LogOff(board, caller, "Tester");
        // The password typed is never echoed, in joining or anywhere else.
        EXPECT_EQ(caller.client.received.find(kPassword), std::string::npos);
    }
    {
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        ASSERT_TRUE(caller.Type("Tester\r"));
        ASSERT_TRUE(caller.See("Password: "));
        ASSERT_TRUE(caller.Type("\r"));  // an empty password counts as a try
        ASSERT_TRUE(caller.See("That isn't right.\r\n"));
        ASSERT_TRUE(caller.Type("wrong\r"));
        ASSERT_TRUE(caller.See("That isn't right.\r\n"));
        ASSERT_TRUE(caller.Type("wrong again\r"));
        EXPECT_TRUE(caller.See("Too many tries. Goodbye.\r\n"));
        EXPECT_TRUE(caller.client.WaitForClose(7000));
    }
    // Loopback is allowed by default: neither banned nor turned away.
    Caller caller;
    ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
    EXPECT_EQ(board.Log().find("banned "), std::string::npos);
    EXPECT_EQ(StopServer(board.server), 0);
}

// What joining refuses, and what the account keeps for the next call: the charset chosen, plain
// mode asked for before logging in, and the day's minutes.
TEST(AccountsE2e, JoiningRefusalsAndWhatTheAccountKeeps) {
    Board board;
    ASSERT_TRUE(board.Start());
    {
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        ASSERT_TRUE(caller.Type("new\r"));
        ASSERT_TRUE(caller.See("Handle: "));
        for (const char* bad : {"sysop", "ab", "x!y", "ORVIK"}) {
            ASSERT_TRUE(caller.Type(std::string(bad) + "\r"));
            ASSERT_TRUE(caller.See("That handle can't be used. Try another.\r\n")) << bad;
            ASSERT_TRUE(caller.See("Handle: ")) << bad;
        }
        ASSERT_TRUE(caller.Type("\x1b"));  // ESC goes back to the log-on prompt
        ASSERT_TRUE(caller.See("Your handle: "));
        ASSERT_TRUE(caller.Type("NEW\r"));
        ASSERT_TRUE(caller.See("Handle: "));
        ASSERT_TRUE(caller.Type("Kari_N.-2\r"));
        ASSERT_TRUE(caller.See("Password (4 or more characters): "));
        ASSERT_TRUE(caller.Type("abc\r"));
        ASSERT_TRUE(caller.See("Too short.\r\n"));
        ASSERT_TRUE(caller.See("Password (4 or more characters): "));
        ASSERT_TRUE(caller.Type("abcd\r"));
        ASSERT_TRUE(caller.See("The same again: "));
        ASSERT_TRUE(caller.Type("abce\r"));
        ASSERT_TRUE(caller.See("They don't match. Once more.\r\n"));
        ASSERT_TRUE(caller.See("Password (4 or more characters): "));
        ASSERT_TRUE(caller.Type("abcd\r"));
        ASSERT_TRUE(caller.See("The same again: "));
        ASSERT_TRUE(caller.Type("abcd\r"));
        ASSERT_TRUE(caller.See("Where are you calling from? "));
        ASSERT_TRUE(caller.Type("\r"));
        ASSERT_TRUE(caller.See("Choose U, C or A: "));
        ASSERT_TRUE(caller.Type("Q"));  // ignored
        ASSERT_TRUE(caller.Type("c"));
        ASSERT_TRUE(caller.See("Welcome aboard, Kari_N.-2!"));
        ASSERT_TRUE(caller.See("Press a key"));
        ASSERT_TRUE(caller.Type(" "));
        ASSERT_TRUE(caller.See("] Main \xaf "));
        LogOff(board, caller, "Kari_N.-2");
    }
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT charset || ',' || location FROM users"),
              "1,");
    {
        // Someone already has the handle, in any case.
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        ASSERT_TRUE(caller.Type("NEW\r"));
        ASSERT_TRUE(caller.See("Handle: "));
        ASSERT_TRUE(caller.Type("kari_n.-2\r"));
        ASSERT_TRUE(caller.See("Someone already has that handle.\r\n"));
        caller.client.Close();
    }
    {
        // The stored charset comes back at log-on.
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        ASSERT_TRUE(caller.Type("Kari_N.-2\r"));
        ASSERT_TRUE(caller.See("Password: "));
        ASSERT_TRUE(caller.Type("abcd\r"));
        ASSERT_TRUE(caller.See("Press a key"));
        ASSERT_TRUE(caller.Type(" "));
        ASSERT_TRUE(caller.See("] Main \xaf "));
        LogOff(board, caller, "Kari_N.-2");
    }
    {
        // PLAIN before the password sets the account's plain.
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        ASSERT_TRUE(caller.Type("PLAIN\r"));
        ASSERT_TRUE(caller.See("Plain text from now on:"));
        size_t from = caller.client.received.size();
        ASSERT_TRUE(caller.Type("Kari_N.-2\r"));
        ASSERT_TRUE(caller.See("Password: "));
        ASSERT_TRUE(caller.Type("abcd\r"));
        ASSERT_TRUE(caller.See("Press a key"));
        ASSERT_TRUE(caller.Type(" "));
        // The account's charset is taken over at log-on, so only the prompt's start is fixed.
        ASSERT_TRUE(caller.See("] Main "));
        LogOff(board, caller, "Kari_N.-2");
        EXPECT_EQ(caller.client.received.find('\x1b', from), std::string::npos);
    }
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT plain FROM users"), "1");
    {
        // The next call is plain from the log-on on, without asking.
        Caller caller;
        ASSERT_TRUE(caller.Connect(board.port, Probes::kCursorAfterBanner));
        ASSERT_TRUE(caller.Type("Kari_N.-2\r"));
        ASSERT_TRUE(caller.See("Password: "));
        ASSERT_TRUE(caller.Type("abcd\r"));
        ASSERT_TRUE(caller.See("Hello, Kari_N.-2!"));
        size_t from = caller.client.received.rfind("Hello, ");
        ASSERT_TRUE(caller.See("Press a key"));
        ASSERT_TRUE(caller.Type(" "));
        ASSERT_TRUE(caller.See("] Main > "));  // plain text is ASCII
        LogOff(board, caller, "Kari_N.-2");
        EXPECT_EQ(caller.client.received.find('\x1b', from), std::string::npos);
    }
    EXPECT_EQ(StopServer(board.server), 0);
}

// The league, numbers and linked-boards pages built from a scratch board: what each shows, the
// rows they mark, their charts' days, and the escaping of what other boards sent.
#include <gtest/gtest.h>

#include <algorithm>

#include "accounts/badges.h"
#include "core/database.h"
#include "core/settings.h"
#include "federation/board_network.h"
#include "federation/orvlink_events.h"
#include "games/league/league.h"
#include "platform/clock.h"
#include "web/league_page.h"
#include "web/orvlink_page.h"
#include "web/site_board.h"
#include "web/site_page.h"
#include "web/stats_page.h"

namespace {

// Builds three pages from a scratch board and compares pieces of their HTML. SetUp opens the board
// and prepares the settings and badges, a test writes its rows and globals and then calls the page
// builder, and TearDown puts back globals so that one test's settings don't reach the next. The
// league and link tests first build their page with the feature off, then turn it on and build
// again. Between cuts out one section and Count counts inside it, so that text elsewhere on the
// page can't satisfy a check.
class FiguresPages : public ::testing::Test {
  protected:
    SiteBoard board;
    // The board has to be open before iniPath is set, as the path is built from its scratch
    // directory. The name is set after SetUpQuizAndLeague, and the tests rely on it being Here
    // BBS.
    void SetUp() override {
        ASSERT_TRUE(board.Open());
        BoardSettings.iniPath = (board.temp.dir / "none.ini").string();
        SetUpQuizAndLeague();
        BoardSettings.name = "Here BBS";
        LoadBadgeDefinitions();
    }
    void TearDown() override {
        QuizLeagueSettings = QuizLeagueSettingsData{};
        BoardNetworkOn = false;
        ResetLinkEvents();
        SetTestTickMs(-1);
    }
    static size_t Count(const std::string& text, const std::string& piece) {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++n;
        return n;
    }
    // The part of the page from one piece of text up to the next.
    static std::string Between(const std::string& page, const std::string& from,
                               const std::string& to) {
        const size_t a = page.find(from);
        if (a == std::string::npos) return "";
        // The search for the end starts at the first text itself, so that text must not contain
        // the second. If the second is missing, npos - a is still a huge length and substr gives
        // the rest of the page.
        return page.substr(a, page.find(to, a) - a);
    }
};

TEST_F(FiguresPages, LeagueMarksThisBoardsRowsAndShowsTenAGame) {
    // Scores fall from 99 for P1 to 89 for P11, so P11 is one past the ten places shown. P2's
    // board differs from this one's name in case alone, and P3 and the far boards carry markup to
    // be escaped.
    for (int i = 1; i <= 11; ++i)
        ASSERT_TRUE(ExecSql(
            "INSERT INTO league(bbs, addr, game, player, score, at) VALUES(:b, '', 'quiz', :p, "
            ":s, 0)",
            {{":b", std::string(i == 1   ? "Here BBS"
                                : i == 2 ? "here bbs"
                                         : "Far <Board>")},
             {":p", "P" + std::to_string(i) + (i == 3 ? "<script>" : "")},
             {":s", int64_t{100 - i}}}));
    // Rows alone don't open the page: until an echo is set it shows no player, though eleven are
    // stored.
    EXPECT_NE(BuildLeaguePage().find("<p>This BBS isn't in a league.</p></main>"),
              std::string::npos);
    EXPECT_EQ(BuildLeaguePage().find("P1"), std::string::npos);

    QuizLeagueSettings.leagueEcho = "OV<LEAGUE>";
    const std::string page = BuildLeaguePage();
    EXPECT_NE(page.find("(over FidoNet, in the echo OV&lt;LEAGUE&gt;)"), std::string::npos);
    EXPECT_NE(page.find("<h2>Daily quiz (points)</h2>"), std::string::npos);
    EXPECT_EQ(page.find("Zuravirad"), std::string::npos);  // a game without rows is left out
    // The comparison with the board's name is exact, so P1 is marked and P2, from here bbs, is
    // not.
    EXPECT_EQ(Count(page, "<tr class=new>"), 1u);
    EXPECT_NE(page.find("<tr class=new><td>1</td><td>P1</td><td class=dim>Here BBS</td><td "
                        "class=n>99</td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td>2</td><td>P2</td><td class=dim>here bbs</td>"), std::string::npos);
    EXPECT_NE(page.find("P3&lt;script&gt;</td><td class=dim>Far &lt;Board&gt;"), std::string::npos);
    EXPECT_NE(page.find("<td>10</td><td>P10</td>"), std::string::npos);
    EXPECT_EQ(page.find("P11"), std::string::npos);
}

TEST_F(FiguresPages, StatsDrawsThirtyDaysWithTodayLastAndTheTopLists) {
    const int64_t now = NowSeconds();  // Wednesday 5 March 2025, 12:00
    // Noon less the 43200 seconds since midnight gives 00:00 UTC, where today's bar begins.
    const int64_t today = now - now % 86400;
    struct Call {
        int64_t at;
        const char* iface;
    } calls[] = {{today, "telnet"},
                 {now, "telnet"},
                 {today - 1, "ssh"},
                 {today - 2 * 86400, "web"},
                 {now - 31 * 86400, "rlogin"},
                 // The ways in's window opens at its exact second, mid-hour.
                 {now - 30 * 86400 - 1, "gopher"},
                 {now - 30 * 86400, "raw"}};
    for (const Call& c : calls)
        ASSERT_TRUE(
            ExecSql("INSERT INTO callers(user, name, node, iface, at) VALUES(1, 'a', 1, "
                    ":i, :t)",
                    {{":i", std::string(c.iface)}, {":t", c.at}}));
    // Existing users are set to zero first, so the new user is the only one with posts and nobody
    // has uploads. That user's handle is also a badge key, and the second badge has no definition.
    // Sysops needs level 100, yet its message counts in the totals.
    ASSERT_TRUE(ExecSql(
        "INSERT INTO areas(id, name, readlevel) VALUES(1, 'Chat', 10), (2, 'Sysops', 100);"
        "INSERT INTO messages(area, subject, body, posted) VALUES(1, 's', 'b', :t), (1, 's', "
        "'b', :t), (2, 's', 'b', :t);"
        "UPDATE users SET posts = 0, uploads = 0;"
        "INSERT INTO users(handle, pass, level, posts) VALUES('first-post', 'x', 20, 5);"
        "INSERT INTO badges(user, badge, made) SELECT id, 'first-post', 0 FROM users WHERE "
        "handle = 'first-post';"
        "INSERT INTO badges(user, badge, made) SELECT id, 'no-such-badge', 0 FROM users WHERE "
        "handle = 'first-post'",
        {{":t", now}}));
    const std::string page = BuildStatsPage();
    EXPECT_NE(page.find("<h1>Here BBS in numbers</h1>"), std::string::npos);
    EXPECT_NE(page.find(" calls, 3 messages, 2 badges earned, 0 searches, "), std::string::npos);

    const std::string callChart = Between(page, "<h2>Calls a day</h2>", "</svg>");
    const std::string messageChart = Between(page, "<h2>Messages a day</h2>", "</svg>");
    EXPECT_EQ(Count(callChart, "<rect"), 30u);
    EXPECT_EQ(Count(messageChart, "<rect"), 30u);
    EXPECT_NE(callChart.find("#4a8cff"), std::string::npos);
    EXPECT_NE(messageChart.find("#3fbf6f"), std::string::npos);
    // Today last, with its two calls; the day before holds the call at 23:59:59.
    const size_t last = callChart.rfind("<rect");
    EXPECT_NE(callChart.find("<title>05/03: 2</title>", last), std::string::npos);
    EXPECT_NE(callChart.find("<title>04/03: 1</title>"), std::string::npos);
    EXPECT_NE(callChart.find("<title>03/03: 1</title>"), std::string::npos);
    // A day without calls keeps its bar, at height 0, so the chart still has 30.
    const size_t quiet = callChart.find("<title>02/03: 0</title>");
    ASSERT_NE(quiet, std::string::npos);
    EXPECT_NE(callChart.rfind("height=0 ", quiet), std::string::npos);
    // Today and the 29 days before it begin at 4 February. The raw call of 3 February, 12:00, is
    // therefore missing here yet counted in the ways in below.
    EXPECT_NE(callChart.find("<title>04/02: 0</title>"), std::string::npos);  // the first of 30
    EXPECT_NE(messageChart.find("<title>05/03: 3</title>"), std::string::npos);

    EXPECT_NE(page.find("<h2>When people call</h2><p class=dim>The last 90 days"),
              std::string::npos);
    EXPECT_NE(page.find("<svg class=chart"), std::string::npos);

    // The window of the ways in is the board's own clock: the call 31 days ago is out.
    const std::string ways = Between(page, "Ways in (30 days)", "<h2>");
    EXPECT_NE(ways.find("<td>telnet<td"), std::string::npos);
    EXPECT_LT(ways.find("telnet"), ways.find("ssh"));
    EXPECT_EQ(ways.find("rlogin"), std::string::npos);
    // gopher lies one second outside 30 * 86400 seconds and raw exactly on the edge, which still
    // counts.
    EXPECT_EQ(ways.find("gopher"), std::string::npos);
    EXPECT_NE(ways.find("<td>raw<td"), std::string::npos);
    // A handle equal to a badge key stays a handle; the badges given show titles.
    EXPECT_NE(Between(page, "Most messages", "<h2>").find("<td>first-post<td"), std::string::npos);
    EXPECT_NE(Between(page, "Most uploads", "<h2>").find("Nobody yet."), std::string::npos);
    EXPECT_NE(Between(page, "Busiest areas", "<h2>").find("<td>Chat<td"), std::string::npos);
    EXPECT_EQ(Between(page, "Busiest areas", "<h2>").find("Sysops"), std::string::npos);
    EXPECT_NE(Between(page, "Most badges", "<h2>").find("<td>first-post<td"), std::string::npos);
    const std::string given = Between(page, "Badges given", "<h2>");
    EXPECT_NE(given.find("<td>" + EscapeForHtml(BadgeTitle("first-post")) + "<td"),
              std::string::npos);
    EXPECT_NE(given.find("<td>no-such-badge<td"), std::string::npos);

    const std::string badges = Between(page, "<p class=badges>", "</p>");
    ASSERT_EQ(BadgeDefs.size(), 26u);
    EXPECT_EQ(Count(badges, "<span title=\""), 26u);
    EXPECT_NE(badges.find("<span title=\"" + EscapeForHtml(BadgeDefs[0].deed) + "\">" +
                          EscapeForHtml(BadgeDefs[0].title) + "</span>"),
              std::string::npos);
}

TEST_F(FiguresPages, OrvlinkListsTheBoardsHeardWithTheirLinks) {
    // A fixed tick of 10000000 ms leaves room for times 1000 and 1800000 ms back without going
    // below zero.
    SetTestTickMs(10000000);
    struct Heard {
        const char* name;
        const char* host;
        int64_t telnet, web;
    } heard[] = {{"Alpha", "alpha.example", 2323, 8080},
                 {"Beta", "localhost", 23, 80},
                 {"Gamma", "", 23, 80},
                 {"Delta", "d\"x.example", 0, 8080}};
    // Alpha gets both links. Beta gives localhost and Gamma no host, so neither gets one; Delta's
    // telnet port of 0 drops that link alone, and the quote in its host has to be escaped inside
    // href.
    for (const Heard& h : heard) {
        HeardBoard& b = HeardBoards[h.name];
        b.sysop = "Sy<s>";
        b.location = "Leeds";
        b.host = h.host;
        b.telnetPort = h.telnet;
        b.webPort = h.web;
        b.users = 12;
        b.calls = 345;
        b.online = 2;
        b.files = "a.txt|1|x\nb.zip|2|y\n";
        b.heardMs = TickMs() - 1000;
    }
    HeardBoards["Old"].heardMs = TickMs() - 1800000;  // heard 30 minutes ago: gone

    EXPECT_NE(BuildOrvlinkPage().find("<p>Here BBS isn't linked to other BBSes.</p></main>"),
              std::string::npos);
    BoardNetworkOn = true;
    const std::string page = BuildOrvlinkPage();
    EXPECT_NE(page.find("<h1>The Orvlink</h1><p>BBSes running Orvik, linked live with Here BBS:"),
              std::string::npos);
    // The numbers are online 2, users 12, calls 345 and files 2, the last counted from the two
    // lines in files.
    EXPECT_NE(page.find("<tr><td>Alpha</td><td>Sy&lt;s&gt;</td><td>Leeds</td><td>2</td><td>12</"
                        "td><td>345</td><td>2</td><td><a href=\"telnet://alpha.example:2323\">"
                        "telnet</a> <a href=\"http://alpha.example:8080/\">web</a></td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("<td>Beta</td>"), std::string::npos);
    // Between returns an empty text for a missing row, which would hold no link either, so the row
    // itself is checked first.
    EXPECT_EQ(Count(Between(page, "<td>Beta</td>", "</tr>"), "<a "), 0u);
    EXPECT_EQ(Count(Between(page, "<td>Gamma</td>", "</tr>"), "<a "), 0u);
    EXPECT_NE(Between(page, "<td>Delta</td>", "</tr>")
                  .find("<td><a href=\"http://d&quot;x.example:8080/\">web</a></td>"),
              std::string::npos);
    EXPECT_EQ(page.find("telnet://d"), std::string::npos);
    EXPECT_EQ(page.find("Old"), std::string::npos);
    EXPECT_LT(page.find("Alpha"), page.find("Beta"));

    // This empties the boards heard but leaves the network on, so the page keeps its table, with
    // one row across all 8 columns.
    ResetLinkEvents();
    EXPECT_NE(BuildOrvlinkPage().find("<tr><td colspan=8>Nobody's said hello yet.</td></tr>"),
              std::string::npos);
}

}  // namespace

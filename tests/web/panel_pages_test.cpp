// The panel's pages: who is on, the users and their merge lists, the log's tail, the charts,
// the schedule and the Varidada players. Pages are read through the router with a session.
#include <algorithm>

#include "core/scheduler.h"
#include "core/settings.h"
#include "platform/files.h"
#include "web/panel_fixture.h"

namespace {

// Moves on by one character after each match, so overlapping matches count too.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(PanelTest, OverviewListsTheNodesOrNobody) {
    const std::string cookie = SessionFor(AddUser("Boss", 100));
    std::string page = Request("GET", "/sysop", cookie).body;
    EXPECT_NE(page.find("<h1>Running Orvik BBS</h1>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td colspan=6>Nobody.</tr>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>Software<td>Orvik 1.1.0</tr></table>"), std::string::npos);
    // Expects npos: with the test's settings the overview has no FidoNet row.
    EXPECT_EQ(page.find("<td>FidoNet<td>"), std::string::npos);

    Node& member = nodes.Open(kConnTelnet, "127.0.0.1", "telnet");
    member.userId = 1;
    // The angle brackets show whether the page escapes handles; the row below expects them as
    // entities.
    member.handle = "<Ann>";
    // The node clock is in milliseconds: 75 * 60000 is 75 minutes, shown as 1h 15m.
    member.connectedMs = nodes.tick - 75 * 60000;
    Node& fresh = nodes.Open(kConnSsh, "10.1.1.1", "ssh");
    // 59 seconds is short of a minute and is rounded down to 0m. This node has no handle, so its
    // name cell stays empty.
    fresh.connectedMs = nodes.tick - 59000;
    page = Request("GET", "/sysop", cookie).body;
    EXPECT_NE(
        page.find("<tr><td>" + std::to_string(member.number) + "<td>&lt;Ann&gt;<td>telnet<td>"),
        std::string::npos);
    EXPECT_NE(page.find("<td>1h 15m<td><form class=inline method=post action=/sysop/kick>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td>" + std::to_string(fresh.number) + "<td><td>ssh<td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td>0m<td>"), std::string::npos);
    EXPECT_EQ(page.find("Nobody."), std::string::npos);
}

TEST_F(PanelTest, UsersPageNamesHandlesSafely) {
    const int64_t boss = AddUser("Boss", 100);
    const std::string cookie = SessionFor(boss);
    std::string page = Request("GET", "/sysop/users", cookie).body;
    // One user: both lists hold it and neither marks it.
    EXPECT_EQ(page.find(" selected"), std::string::npos);
    AddUser("O'Neil", 50);
    page = Request("GET", "/sysop/users", cookie).body;
    EXPECT_NE(page.find("<td>O&#39;Neil<td>"), std::string::npos);
    // In the confirm text the quote is left out and not escaped: a browser decodes the entity
    // before it runs the script, and the quote would then end the string early.
    EXPECT_NE(page.find("confirm('Delete ONeil? Their mail goes too; their messages stay.')"),
              std::string::npos);
    // Sorted by handle: Boss, O'Neil; the second list starts on the second.
    EXPECT_EQ(Count(page, " selected>"), 1u);
    // 2 is O'Neil's id, as his is the second account in a fresh database. With two different users
    // marked at the start, the merge form doesn't open on the same one twice.
    EXPECT_NE(page.find("<select name=b><option value=" + std::to_string(boss) +
                        ">Boss</option><option value=2 selected>"),
              std::string::npos);
}

TEST_F(PanelTest, LogPageShowsTheLast300Lines) {
    const std::string cookie = SessionFor(AddUser("Boss", 100));
    struct Case {
        int lines;
        // The number of the first line that should be shown: 1000 lines less the last 300 leaves
        // 701, while 299 lines fit and start at 1.
        int first;
    } cases[] = {{299, 1}, {1000, 701}};
    for (const Case& c : cases) {
        std::string text;
        for (int i = 1; i <= c.lines; ++i) text += "line " + std::to_string(i) + " <x>\n";
        ASSERT_TRUE(WriteWholeFile(BoardSettings.data_dir + "orvik.log", text));
        const std::string page = Request("GET", "/sysop/log", cookie).body;
        const size_t pre = page.find("font-size:13px'>");
        ASSERT_NE(pre, std::string::npos);
        // The text searched for is 16 characters long, so pre + 16 is where the log begins; the
        // first line runs from there to the next newline.
        EXPECT_EQ(page.substr(pre + 16, page.find("\n", pre) - pre - 16),
                  "line " + std::to_string(c.first) + " &lt;x&gt;");
        EXPECT_NE(page.find("line " + std::to_string(c.lines) + " &lt;x&gt;\n</pre>"),
                  std::string::npos);
        // Each log line ends in the escaped mark, so this counts the lines shown: 299 in the first
        // case and 1000 - 701 + 1 = 300 in the second.
        EXPECT_EQ(Count(page, " &lt;x&gt;\n"), static_cast<size_t>(c.lines - c.first + 1));
    }
}

TEST_F(PanelTest, NumbersDrawEveryDayAndHour) {
    const std::string cookie = SessionFor(AddUser("Boss", 100));
    ExecSql("INSERT INTO callers(user, name, node, iface, at) VALUES(1, 'Boss', 1, 'telnet', :t)",
            {{":t", NowSeconds()}});
    const std::string page = Request("GET", "/sysop/stats", cookie).body;
    const size_t messages = page.find("<h2>Messages a day</h2>");
    const size_t hours = page.find("<h2>When people call");
    // Has to stop the test, since the cuts below use both positions and would be wrong with npos.
    ASSERT_TRUE(messages != std::string::npos && hours != std::string::npos);
    // The headings cut the page into its three charts. There is just one call in the table, so the
    // 30 days and 24 hours show that empty ones get a bar too.
    EXPECT_EQ(Count(page.substr(0, messages), "<rect x="), 30u);
    EXPECT_EQ(Count(page.substr(messages, hours - messages), "<rect x="), 30u);
    EXPECT_EQ(Count(page.substr(hours), "<rect x="), 24u);
    EXPECT_NE(page.find("<tr><td>telnet<td>1</tr>"), std::string::npos);
    EXPECT_NE(page.find("<p><a href=/stats>The public numbers page &rarr;</a></p>"),
              std::string::npos);
}

TEST_F(PanelTest, SchedulePageAndVaridadaPlayers) {
    const std::string cookie = SessionFor(AddUser("Boss", 100));
    std::string page = Request("GET", "/sysop/schedule", cookie).body;
    EXPECT_NE(page.find("<tr><td colspan=6>None: add some to orvik.ini.</tr>"), std::string::npos);
    ScheduleEvent event;
    // The quote in the name tests the escaping, above all in the hidden field, where a bare one
    // would end the value.
    ASSERT_TRUE(ParseScheduleLine("tidy\"up", "03:30, daily, vacuum", event));
    ScheduleEvents = {event};
    page = Request("GET", "/sysop/schedule", cookie).body;
    EXPECT_NE(page.find("<tr><td>tidy&quot;up<td>03:30 daily<td>vacuum<td>-<td>"),
              std::string::npos);
    EXPECT_NE(page.find("<input type=hidden name=e value=\"tidy&quot;up\"><button>Run now"),
              std::string::npos);
    // ScheduleEvents is global and the fixture doesn't reset it, so the event would stay for later
    // tests.
    ScheduleEvents.clear();

    page = Request("GET", "/sysop/wyrm", cookie).body;
    EXPECT_NE(page.find("<tr><td colspan=8>Nobody has played yet.</tr>"), std::string::npos);
    // Taken from the test clock that SetUp fixed, not from the real date, so that the day matches
    // what the page takes for today.
    const std::string today = QueryText("SELECT date(:t, 'unixepoch')", {{":t", NowSeconds()}});
    // Both players have alive = 0, but it holds only for the day stored with it: Dead has today's
    // and is shown as dead, Yesterday has an old one and is shown with fights left.
    ExecSql(
        "INSERT INTO wyrm_players(user, name, level, alive, day, fights, wins) VALUES(1, "
        "'Dead', 2, 0, :d, 4, 2), (2, 'Yesterday', 1, 0, '2000-01-01', 7, 1)",
        {{":d", today}});
    page = Request("GET", "/sysop/wyrm", cookie).body;
    EXPECT_NE(page.find("<td>Dead<td>"), std::string::npos);
    EXPECT_NE(page.find("<td>dead<td>"), std::string::npos);
    EXPECT_NE(page.find("<td>7 fights left<td>"), std::string::npos);
    // Dead is ahead in both level and wins, so he comes first although he is dead today.
    EXPECT_LT(page.find("<td>Dead<td>"), page.find("<td>Yesterday<td>"));
}

}  // namespace

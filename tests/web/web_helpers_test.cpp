// The web side's pure helpers: parameter and cookie readers, templates, ANSI as HTML, the
// thread tree and the charts.
#include <gtest/gtest.h>

#include "core/database.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "support/temp_db.h"
#include "web/call_counts.h"
#include "web/charts.h"
#include "web/http_params.h"
#include "web/site_page.h"

namespace {

// Names match without regard to case and the first match wins, so a=1&A=2 gives 1. A plus becomes
// a space before %2B is decoded, which is why that plus survives. A broken escape (%G1, or %4 at
// the end) cuts the value there instead of failing. Only the first = splits name from value, and a
// name with no = reads the same as a missing one: empty.
TEST(WebParams, QueryParamTable) {
    struct Case {
        const char *text, *name, *want;
    } cases[] = {
        {"a=1&A=2", "a", "1"},
        {"x=%41%2B+b", "X", "A+ b"},
        {"x=5%G1", "x", "5"},
        {"x=5%4", "x", "5"},
        {"x", "x", ""},
        {"x=1", "y", ""},
        {"&&y=%C3%A9", "y", "\xC3\xA9"},
        {"y=a=b", "y", "a=b"},
        {"", "y", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(QueryParam(c.text, c.name), c.want) << c.text;
}

// Unlike query parameters, cookie names must match in case and in full: OVBBS and ovbbsx both
// miss. The space after a semicolon is optional.
TEST(WebParams, CookieValueTable) {
    struct Case {
        const char *header, *name, *want;
    } cases[] = {
        {"ovbbs=abc", "ovbbs", "abc"},
        {"a=1; ovbbs=abc; b=2", "ovbbs", "abc"},
        {"a=1;ovbbs=abc", "ovbbs", "abc"},
        {"ovbbs=abc;a=1", "ovbbs", "abc"},
        {"OVBBS=abc", "ovbbs", ""},
        {"ovbbsx=1", "ovbbs", ""},
        {"", "ovbbs", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CookieValue(c.header, c.name), c.want) << c.header;
}

TEST(WebParams, JsonStringEscapes) {
    EXPECT_EQ(JsonString("a\"b\\c\td\x01"
                         "e"),
              "\"a\\\"b\\\\c\\td\\u0001e\"");
    // UTF-8 bytes pass through unescaped.
    EXPECT_EQ(JsonString("\xC3\xA9\n\r"), "\"\xC3\xA9\\n\\r\"");
}

TEST(SitePage, HeadEscapesTitleAndName) {
    // BoardSettings is shared by the whole test program, so it is reset before use, for known
    // defaults, and again at the end so that this name doesn't leak into other tests.
    ResetBoardSettings();
    BoardSettings.name = "The \"Board\"";
    const std::string head = SitePageHead("a<b&c");
    // The title comes from the argument and the name in the header from BoardSettings; both must
    // be escaped, the name's quotes included.
    EXPECT_NE(head.find("<title>a&lt;b&amp;c</title>"), std::string::npos);
    EXPECT_NE(head.find("<header><div>The &quot;Board&quot;<nav><a href=/>Home</a>"),
              std::string::npos);
    EXPECT_NE(head.find("'Orvik Mosaic'"), std::string::npos);
    EXPECT_EQ(SitePageFoot(), "<footer>Orvik 1.1.0</footer></body></html>");
    ResetBoardSettings();
}

TEST(SitePage, FillTemplateReplacesEveryPlaceholder) {
    ResetBoardSettings();
    BoardSettings.name = "A&B";
    BoardSettings.ssh_port = 0;
    BoardSettings.start_page = 0x1a0;
    // Placeholders are case-sensitive, so {{name}} stays as it is. The start page is written as
    // upper-case hex, a port of 0 as a plain 0, and 2323 is the default left by the reset, since
    // the test sets no telnet port.
    EXPECT_EQ(FillTemplate("{{NAME}} {{NAME}} {{name}} {{SSH}} {{VERSION}} {{START}} {{TELNET}}"),
              "A&amp;B A&amp;B {{name}} 0 1.1.0 1A0 2323");
    ResetBoardSettings();
}

std::string Ansi(const std::string& bytes) {
    return AnsiToHtml(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A span is opened only when there is text to colour: the five columns skipped by ESC[5C come out
// as bare spaces before it, and an unfinished escape gives nothing at all. Bold with 31 picks the
// bright red, and a colour change closes one span and opens the next. Byte 0x1A ends the text,
// 0xB0 is read as code page 437 and becomes U+2591, a carriage return is dropped, and a cursor
// home moves nothing, so y simply follows x.
TEST(SitePage, AnsiToHtmlTable) {
    const std::string red = "<span style='color:#f55;background:#000'>";
    const std::string grey = "<span style='color:#aaa;background:#000'>";
    struct Case {
        std::string bytes, want;
    } cases[] = {
        {"", ""},
        {"\x1b[1;31mA", red + "A</span>"},
        {"\x1b[1;31mA\x1b[0mB", red + "A</span>" + grey + "B</span>"},
        {"\x1b[5CA", "     " + grey + "A</span>"},
        {"A\x1a"
         "B",
         grey + "A</span>"},
        {"\xB0<&", grey + "\xE2\x96\x91&lt;&amp;</span>"},
        {"a\r\nb", grey + "a\nb</span>"},
        {"\x1b[31", ""},
        {"\x1b[44;32mx\x1b[Hy", "<span style='color:#0a0;background:#00a'>xy</span>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Ansi(c.bytes), c.want) << c.bytes;
}

TEST(SitePage, AnsiToHtmlWrapsAt80AndBoundsCursorForward) {
    const std::string wrapped = Ansi(std::string(81, 'x'));
    // The break falls after the 80th x, counted from the first one so that the span's markup
    // before it doesn't matter.
    EXPECT_EQ(wrapped.find('\n'), wrapped.find('x') + 80);
    // A huge cursor forward fills the line and no more.
    const std::string forward = Ansi(
        "ab\x1b[99999C"
        "c");
    // The two letters already use columns 1 and 2, so 80 - 2 = 78 spaces fit before the line
    // breaks; the next check makes sure there isn't a 79th.
    EXPECT_NE(forward.find(std::string(78, ' ') + "\n"), std::string::npos);
    EXPECT_EQ(forward.find(std::string(79, ' ')), std::string::npos);
}

TEST(SitePage, ThreadTreeOrderAndCycles) {
    // The clock is set to the rows' own time so that their age is written as "now".
    SetTestNowSeconds(1000000);
    std::vector<ThreadRow> rows = {{3, 0, "ann", "root", 1000000},
                                   {4, 3, "bob", "four", 1000000},
                                   {5, 3, "cy", "five", 1000000},
                                   {6, 4, "di", "six<", 1000000},
                                   // Damaged data: 7 and 8 answer each other, 9 answers itself.
                                   {7, 8, "x", "seven", 0},
                                   {8, 7, "x", "eight", 0},
                                   {9, 9, "x", "nine", 0}};
    std::string out;
    // Lists the answers below message 3, not 3 itself, starting at depth 1 and with message 6 in
    // bold. The walk is depth first: 4, then its answer 6, and only then 5. Each level indents by
    // 18px, so depth 2 gives 36px.
    AppendThreadTree(rows, 3, 1, 6, out);
    EXPECT_EQ(out,
              "<li style='margin-left:18px'><a href=/msg/4>four</a> &middot; bob &middot; <span "
              "style='color:#888'>now</span></li>"
              "<li style='margin-left:36px'><b><a href=/msg/6>six&lt;</a> &middot; di &middot; "
              "<span style='color:#888'>now</span></b></li>"
              "<li style='margin-left:18px'><a href=/msg/5>five</a> &middot; cy &middot; <span "
              "style='color:#888'>now</span></li>");
    std::string cycle;
    // From 7 the walk reaches 8, whose answer is 7 again; from 9 the only answer is 9 itself. Both
    // walks must end, and without listing the message they started from.
    AppendThreadTree(rows, 7, 0, 0, cycle);
    AppendThreadTree(rows, 9, 0, 0, cycle);
    EXPECT_EQ(cycle.find("seven"), std::string::npos);
    EXPECT_EQ(cycle.find("nine"), std::string::npos);
    SetTestNowSeconds(-1);
}

TEST(Charts, BarChart) {
    EXPECT_EQ(BarChartSvg({}, {}, 330, 100, "#0aa"), "");
    const std::string three = BarChartSvg({1, 2, 4}, {"a", "b", "<c"}, 330, 100, "#0aa");
    // Three bars in 330 pixels lie 100 apart, each 98 wide with a gap of 2.
    for (const char* x : {"<rect x=27.0 ", "<rect x=127.0 ", "<rect x=227.0 "})
        EXPECT_NE(three.find(x), std::string::npos) << x;
    // Heights scale to the largest value: 1 of 4 in a chart 100 high is 25. The svg itself is 34
    // taller than the bars' area, hence 134 below.
    EXPECT_NE(three.find("width=98.0 height=25 fill='#0aa'><title>a: 1</title>"),
              std::string::npos);
    EXPECT_NE(three.find("<title>&lt;c: 4</title>"), std::string::npos);
    EXPECT_NE(three.find("font-size=10>&lt;c</text>"), std::string::npos);
    EXPECT_EQ(three.rfind("<svg width=330 height=134", 0), 0u);

    // With nothing but zeros the scale still tops out at 1, so the bar gets height 0 and there is
    // no division by zero.
    const std::string zero = BarChartSvg({0}, {"z"}, 100, 50, "#0aa");
    EXPECT_NE(zero.find("font-size=11>1</text>"), std::string::npos);
    EXPECT_NE(zero.find(" height=0 "), std::string::npos);

    std::vector<int64_t> thirty(30, 1);
    std::vector<std::string> labels;
    for (int i = 0; i < 30; ++i) labels.push_back("L" + std::to_string(i) + "_");
    const std::string many = BarChartSvg(thirty, labels, 630, 100, "#0aa");
    // Thirty labels would not fit side by side, so only every fourth is drawn: 0, 4, up to 28. The
    // closing text tag in the search keeps a bar's title from counting as its label.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(many.find(">L" + std::to_string(i) + "_</text>") != std::string::npos, i % 4 == 0)
            << i;
}

// The largest value gets 200 pixels and every bar one more: 50 of 100 gives 100 + 1 = 101, and 100
// gives 201.
TEST(Charts, BarTable) {
    EXPECT_EQ(BarTableHtml({"a", "<b"}, {50, 100}, "#0aa"),
              "<table><tr><td>a<td style='width:220px'><div "
              "style='background:#0aa;height:12px;width:101px'></div><td class=n>50"
              "<tr><td>&lt;b<td style='width:220px'><div "
              "style='background:#0aa;height:12px;width:201px'></div><td class=n>100</table>");
}

// Each test gets its own fixture and so a newly opened database. The chart functions take no
// database argument and read whichever one is open, so the temp member must live as long as the
// test.
class ChartsDb : public ::testing::Test {
  protected:
    TempDb temp;
    void SetUp() override { ASSERT_TRUE(temp.Open()); }
};

TEST_F(ChartsDb, HeatMapAndQueryTable) {
    SetTestNowSeconds(200 * 86400);
    // A call long ago does not count.
    ASSERT_TRUE(ExecSql("INSERT INTO callers(at) VALUES(:at)", {{":at", int64_t{86400}}}));
    const std::string empty = CallsHeatMapSvg();
    EXPECT_EQ(empty.find("rgb(") != std::string::npos, true);
    size_t cells = 0;
    // Counts the cells in the colour of zero calls. With the only call outside the window, all 7 *
    // 24 = 168 must have it.
    for (size_t at = 0; (at = empty.find("fill='rgb(0,20,30)'", at)) != std::string::npos; ++at)
        ++cells;
    EXPECT_EQ(cells, 168u);
    EXPECT_NE(empty.find("<title>Sunday 00:00: 0</title>"), std::string::npos);

    // Thursday 1 January 1970 + 199 days is a Sunday; 13:00 on it.
    ASSERT_TRUE(ExecSql("INSERT INTO callers(at) VALUES(:at)",
                        {{":at", int64_t{199 * 86400 + 13 * 3600}}}));
    const std::string one = CallsHeatMapSvg();
    // The only call in the window also makes this the busiest hour, which is drawn in the
    // brightest colour.
    EXPECT_NE(one.find("fill='rgb(63,147,255)'><title>"), std::string::npos);
    SetTestNowSeconds(-1);
}

// The heat map reads the kept hourly counts: they follow every insert, move and delete of the
// calls log, are filled from the calls already stored, and the window's first hour is cut at
// its exact second.
TEST_F(ChartsDb, HeatMapFollowsTheCallsLogToTheSecond) {
    const int64_t now = 199 * 86400 + 13 * 3600 + 1800;  // a Sunday, 13:30
    SetTestNowSeconds(now);
    const int64_t from = now - 90 * 86400;  // a Monday, 13:30
    auto cell = [](const std::string& svg, const std::string& title) {
        const size_t at = svg.find("<title>" + title + ": ");
        if (at == std::string::npos) return std::string("?");
        // 9 is the length of the title tag (7) plus the colon and space (2), so start is at the
        // first digit of the count. A missing cell gives "?", which can't be mistaken for a count
        // of 0.
        const size_t start = at + title.size() + 9;
        return svg.substr(start, svg.find('<', start) - start);
    };
    auto call = [](int64_t at) {
        return ExecSql("INSERT INTO callers(iface, at) VALUES('telnet', :at)", {{":at", at}});
    };
    ASSERT_TRUE(call(from - 1));         // just before the window: out
    ASSERT_TRUE(call(from));             // its first second: in
    ASSERT_TRUE(call(from + 1799));      // the same clock hour: in
    ASSERT_TRUE(call(now + 3 * 86400));  // after now (Wednesday 13:30): in
    ASSERT_TRUE(call(now - 3600));       // Sunday 12:30, moved below
    std::string svg = CallsHeatMapSvg();
    // The call at from - 1 came at 13:29:59, in the same clock hour as the two that count. Taking
    // the kept count of the whole hour would give 3 here.
    EXPECT_EQ(cell(svg, "Monday 13:00"), "2");
    EXPECT_EQ(cell(svg, "Wednesday 13:00"), "1");
    EXPECT_EQ(cell(svg, "Sunday 12:00"), "1");

    // Moving the call from 12:30 to 11:30 must lower one hour's count and raise another's.
    ASSERT_TRUE(ExecSql("UPDATE callers SET at = at - 3600 WHERE at = :t", {{":t", now - 3600}}));
    ASSERT_TRUE(ExecSql("DELETE FROM callers WHERE at = :t", {{":t", from}}));
    svg = CallsHeatMapSvg();
    EXPECT_EQ(cell(svg, "Monday 13:00"), "1");
    EXPECT_EQ(cell(svg, "Sunday 12:00"), "0");
    EXPECT_EQ(cell(svg, "Sunday 11:00"), "1");

    // A board whose calls were stored before the kept counts existed gets them filled once.
    ASSERT_TRUE(ExecSql("DROP TABLE call_hours; DELETE FROM stats WHERE key = 'callHoursBuilt'"));
    // The table and the callHoursBuilt mark were both removed above, so this creates the table
    // again and fills it from the calls log.
    CreateBaseTables();
    svg = CallsHeatMapSvg();
    EXPECT_EQ(cell(svg, "Monday 13:00"), "1");
    EXPECT_EQ(cell(svg, "Wednesday 13:00"), "1");
    EXPECT_EQ(cell(svg, "Sunday 11:00"), "1");
    // Five calls were stored and one deleted. The sum includes the call just before the window,
    // because the kept counts cover the whole log and only the chart applies the window.
    EXPECT_EQ(QueryInt("SELECT SUM(n) FROM call_hours"), 4);
    SetTestNowSeconds(-1);
}

// The sysop's hour-of-day chart counts every call stored; the ways in count from a second on.
TEST_F(ChartsDb, CallsByHourOfDayAndWaysInSince) {
    struct Call {
        int64_t at;
        const char* iface;
    } calls[] = {{10 * 86400 + 13 * 3600, "telnet"},
                 {3 * 86400 + 13 * 3600 + 3599, "ssh"},
                 {20 * 86400, "telnet"},
                 {20 * 86400 + 23 * 3600 + 59, "telnet"},
                 {20 * 86400 - 1, "web"},
                 {-1, "ssh"}};  // 23:59:59 the day before
    for (const Call& c : calls)
        ASSERT_TRUE(ExecSql("INSERT INTO callers(iface, at) VALUES(:i, :t)",
                            {{":i", std::string(c.iface)}, {":t", c.at}}));
    ASSERT_TRUE(ExecSql("INSERT INTO callers(at) VALUES(5 * 3600)"));
    std::vector<int64_t> expected(24, 0);
    // Hour 23 has three calls: 23:00:59 on day 20, the second before day 20, and -1. The last
    // needs a floored day, as the plain remainder of -1 would put it in hour 0.
    expected[0] = 1, expected[5] = 1, expected[13] = 2, expected[23] = 3;
    EXPECT_EQ(CallsByHourOfDay(), expected);

    auto ways = [](int64_t from, int64_t limit) {
        std::string out;
        for (const SqlRow& row : WaysInSince(from, limit))
            out += row.Text(0) + "=" + std::to_string(row.Int(1)) + " ";
        return out;
    };
    // The start second is included: the web call lies exactly on it and drops out when the start
    // moves on by one second. A limit of -1 returns all the rows.
    EXPECT_EQ(ways(20 * 86400 - 1, -1), "telnet=2 web=1 ");
    EXPECT_EQ(ways(20 * 86400, -1), "telnet=2 ");
    EXPECT_EQ(ways(10 * 86400 + 13 * 3600 + 1, 5), "telnet=2 web=1 ");
    // Rows come busiest first, so a limit of 1 keeps telnet with its three calls.
    EXPECT_EQ(ways(0, 1), "telnet=3 ");
}

TEST_F(ChartsDb, QueryTable) {
    // A query with no rows gives a sentence instead of an empty table. Otherwise the first column
    // is the label and the second the value.
    EXPECT_EQ(QueryBarTable("SELECT name, 1 FROM callers WHERE 0", "#0aa"),
              "<p class=dim>Nobody yet.</p>");
    EXPECT_EQ(QueryBarTable("SELECT 'x', 3", "#0aa").rfind("<table><tr><td>x", 0), 0u);
    SetTestNowSeconds(-1);
}

}  // namespace

/*
 * Builds the public front page from a fixed template and blocks read from the node table and the
 * database, and keeps the finished page for requests that follow within the same second. HomePage
 * decides whether the kept page still holds and calls BuildHomePage when it does not. The blocks
 * return finished HTML, having escaped the names and texts they take from data, so they are joined
 * as they are. The kept page is shared state without a lock, and HomePage has to stay on the main
 * thread.
 */
#include "web/home_page.h"

#include <cstdio>

#include "core/database.h"
#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "messages/events.h"
#include "platform/clock.h"
#include "web/public_site.h"
#include "web/site_page.h"

// The names in double braces are marks for FillTemplate, which BuildHomePage calls. The pieces
// join into one string with nothing between them, so a space between words at a break has to be
// inside the quotes.
const char* const HomePageTemplate =
    "<p>Welcome to <b>{{NAME}}</b>, a bulletin board and a teletext service in one, run by "
    "{{SYSOP}} in {{LOCATION}}.</p>"
    "<div class=grid>"
    "<div class=card><h3>Teletext</h3>"
    "<p>Read the pages in your browser.</p>"
    "<p><a href=/teletext>Open the teletext viewer &rarr;</a></p></div>"
    "<div class=card><h3>The BBS</h3>"
    "<p>Messages, mail, chat, files and games, in a terminal in your browser.</p>"
    "<p><a href=/term>Log on in the terminal &rarr;</a></p>"
    "<p>Or read and write messages and mail here, on a phone too:</p>"
    "<p><a href=/bbs>The message areas &rarr;</a></p></div>"
    "<div class=card><h3>The classic way</h3>"
    "<p>Telnet with any ANSI terminal (SyncTERM, NetRunner, PuTTY):<br>"
    "<code>{{HOST}} {{TELNET}}</code></p>"
    "<p>SSH, encrypted (your BBS handle and password work):<br>"
    "<code>ssh -p {{SSH}} {{HOST}}</code></p>"
    "<p>Viewdata terminals and emulators:<br><code>{{HOST}} {{VIEWDATA}}</code></p>"
    "<p>Minitel terminals and emulators:<br><code>{{HOST}} {{MINITEL}}</code></p>"
    "<p>Gopher, for the messages and pages:<br><code>gopher://{{HOST}}:{{GOPHER}}/</code></p>"
    "</div>"
    "<div class=card><h3>Your own programs</h3>"
    "<p>A newsreader (Thunderbird, slrn, tin) for the message areas:<br>"
    "<code>news://{{HOST}}:{{NNTP}}/</code></p>"
    "<p>A mail program for your BBS mail: POP3 <code>{{HOST}} {{POP3}}</code>, SMTP "
    "<code>{{HOST}} {{SMTP}}</code></p>"
    "<p>An IRC client for the teleconference:<br><code>{{HOST}}/{{IRC}}</code>, channel "
    "<code>#lobby</code></p>"
    "<p>All of them take your BBS handle and password.</p></div>"
    "</div>";

namespace {

constexpr const char* kDays = "SunMonTueWedThuFriSat";
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "Wed 5 Mar" of a stored day "2025-03-05"; a day that is no date is shown as it is.
std::string EventDayText(const std::string& day) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The extra %c catches text after the date: "2025-03-05" converts three items and passes,
    // "2025-03-05x" converts four and is shown as stored. The month's range must be checked before
    // it is used as an index into kMonths.
    if (std::sscanf(day.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || m < 1 || m > 12 ||
        d < 1 || d > 31)
        return EscapeForHtml(day);
    const LocalTime t = SplitLocalSeconds(MakeLocalSeconds(y, m, d, 0, 0, 0));
    // Weekday 3 starts at 9 in kDays and gives "Wed"; months count from 1 and the array from 0.
    return std::string(kDays + 3 * t.weekday, 3) + " " + std::to_string(d) + " " + kMonths[m - 1];
}

// Nodes count from 1, and the number shown is the index in Nodes, so free nodes leave gaps.
// HomePage also compares this text to notice a change, so whatever is added here that varies from
// call to call would make it rebuild each time.
std::string WhoIsOnTable() {
    std::string out = "<h2>Who's online</h2><table><tr><th>Node</th><th>Who</th><th>Via</th></tr>";
    for (int64_t n = 1; n <= LastNodeNumber(); ++n) {
        const Node& node = Nodes[n];
        if (!node.inUse) continue;
        // A visitor from a linked board brings that board's name as its interface.
        out += "<tr><td>" + std::to_string(n) + "</td><td>" + EscapeForHtml(node.handle) +
               "</td><td>" + EscapeForHtml(node.iface) + "</td></tr>";
    }
    return out + "</table>";
}

std::string LatestMessages() {
    std::string out =
        "<h2>Latest messages <a href=/rss style='font-size:13px;color:#e90'>RSS</a></h2><table>";
    // The public condition keeps messages of other areas off the page. Newest goes by id, and the
    // id is a number from the database, so its link needs no quotes or escaping.
    for (const SqlRow& r :
         QueryRows(std::string("SELECT m.id, m.subject, m.fromname, a.name, m.posted FROM "
                               "messages m JOIN areas a ON a.id = m.area WHERE ") +
                   kPublicAreaSql + " ORDER BY m.id DESC LIMIT 8"))
        out += "<tr><td><a href=/msg/" + std::to_string(r.Int(0)) + ">" + EscapeForHtml(r.Text(1)) +
               "</a></td><td>" + EscapeForHtml(r.Text(2)) + "</td><td>" + EscapeForHtml(r.Text(3)) +
               "</td><td>" + TimeAgoText(r.Int(4)) + "</td></tr>";
    return out + "</table>";
}

// The heading and an empty table are written even when there are no lines, unlike the events
// block, which then disappears.
std::string TheWall() {
    std::string out = "<h2>The wall</h2><table>";
    for (const SqlRow& r : QueryRows("SELECT name, text FROM oneliners ORDER BY id DESC LIMIT 8"))
        out += "<tr><td>" + EscapeForHtml(r.Text(0)) + "</td><td>" + EscapeForHtml(r.Text(1)) +
               "</td></tr>";
    return out + "</table>";
}

}  // namespace

std::string ComingEventsBlock() {
    std::string rows;
    // Days are compared as text, which gives date order only because year, month and day come in
    // that order with leading zeros: "2025-03-05" sorts before "2025-10-01". Today's events are
    // still included.
    for (const SqlRow& r : QueryRows("SELECT day, time, title, place, name FROM events WHERE day "
                                     ">= :d ORDER BY day, time LIMIT 6",
                                     {{":d", TodayText()}}))
        rows += "<tr><td>" + EventDayText(r.Text(0)) + "</td><td>" + EscapeForHtml(r.Text(1)) +
                "</td><td><b>" + EscapeForHtml(r.Text(2)) + "</b></td><td>" +
                EscapeForHtml(r.Text(3)) + "</td><td style='color:#888'>" +
                EscapeForHtml(r.Text(4)) + "</td></tr>";
    // Without events the heading and the hint go too, and BuildHomePage can add the result without
    // a test.
    if (rows.empty()) return "";
    return "<h2>Coming up</h2><table>" + rows +
           "</table><p style='color:#888'>Add yours: A at the BBS's main menu. Also on <a "
           "href='/teletext?page=185'>page 185</a>.</p>";
}

std::string BuildHomePage() {
    // Escaped for the quoted title attribute of the feed link below.
    const std::string name = EscapeForHtml(BoardSettings.name);
    std::string out = SitePageHead(BoardSettings.name);
    out += "<link rel=alternate type='application/rss+xml' title=\"" + name + "\" href=/rss>";
    out += "<main>";
    out += FillTemplate(HomePageTemplate);
    out += WhoIsOnTable();
    out += ComingEventsBlock();
    out += LatestMessages();
    out += TheWall();
    out +=
        "<p>Data for programs: <a href=/api/status>/api/status</a>, <a "
        "href=/api/pages>/api/pages</a>, <a href=/api/who>/api/who</a> (see "
        "docs/PROTOCOLS.md)</p>";
    return out + "</main>" + SitePageFoot();
}

const std::string& HomePage() {
    struct Kept {
        int64_t changes = -1, second = 0;
        std::string whoIsOn, name, sysop, page;
    };
    // The caller gets a reference into this object, and a later call may replace the text: copy it
    // if it has to last longer.
    static Kept kept;  // main thread only
    // Read before the page is built, so a change made during the building leaves an older count
    // here and the next call builds again.
    const int64_t changes = DatabaseChangeCount();
    const int64_t second = NowSeconds();
    // Made on each call because it comes from Nodes in memory, so the database's change count
    // cannot be relied on to show that somebody came or left.
    std::string whoIsOn = WhoIsOnTable();
    // The second makes sure that a page is never kept beyond the second it was built in, so
    // settings not compared here, such as the ports, show up by the next one. Comparing for
    // difference and not for later also rebuilds after the clock is set back. The first call
    // builds because the kept second starts at 0.
    if (changes != kept.changes || second != kept.second || whoIsOn != kept.whoIsOn ||
        BoardSettings.name != kept.name || BoardSettings.sysop != kept.sysop) {
        kept.page = BuildHomePage();
        kept.changes = changes;
        kept.second = second;
        // Moved only after the comparison above; the local text is not used again.
        kept.whoIsOn = std::move(whoIsOn);
        kept.name = BoardSettings.name;
        kept.sysop = BoardSettings.sysop;
    }
    return kept.page;
}

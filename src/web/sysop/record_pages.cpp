// The panel's log, bans and backups, Varidada, numbers and schedule pages.
#include <algorithm>
#include <vector>

#include "core/database.h"
#include "core/log.h"
#include "core/scheduler.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "web/call_counts.h"
#include "web/charts.h"
#include "web/site_page.h"
#include "web/sysop/panel_layout.h"
#include "web/sysop/panel_pages.h"

namespace {
// Builds the HTML bodies of five panel pages from the log file, the database, the backup folder
// and the scheduled events. Each page function reads its data afresh and returns one string, which
// the router wraps in the panel's frame. Table rows mostly go through Cells, which takes finished
// HTML, so stored text has to be escaped by whoever fills the cell. The forms carry the session's
// token and post to other /sysop actions, whose outcome comes back as ok when the page is drawn
// again.
constexpr size_t kLogLinesShown = 300;

// Puts the cells in as they are, so that one can hold a whole form. The closing td tags are left
// out, which HTML allows before another cell or the end of the row.
std::string Cells(std::initializer_list<std::string> cells) {
    std::string row = "<tr>";
    for (const std::string& cell : cells) row += "<td>" + cell;
    return row + "</tr>";
}

// The two lists run in step: values[i] is the count for the day named in labels[i].
struct DailyCounts {
    std::vector<int64_t> values;
    std::vector<std::string> labels;
};

// The 30 days up to today, oldest first, each counted by the query over [:a, :b).
DailyCounts CountByDay(const char* sql, int64_t now) {
    DailyCounts out;
    // Counts back from 29 days ago to 0, today, which makes 30 days with today as the last bar.
    for (int64_t d = 29; d >= 0; --d) {
        const int64_t t = now - d * 86400;
        // Cuts the time down to the start of its day: 200000 leaves a remainder of 27200, so a is
        // 172800 and the day ends before 259200. As the end is not included, a row at exactly
        // midnight counts for one day only.
        const int64_t a = t - (t % 86400);
        // One query a day, so the two daily charts on the numbers page cost 60 queries each time
        // it is opened.
        out.values.push_back(QueryInt(sql, {{":a", a}, {":b", a + 86400}}));
        out.labels.push_back(PanelDayMonth(t));
    }
    return out;
}

// Expects a text in the first column and a whole number in the second; queries passed in must
// select them in that order.
std::string TwoColumnTable(const std::vector<SqlRow>& rows) {
    std::string out = "<table>";
    for (const SqlRow& row : rows)
        out += Cells({EscapeForHtml(row.Text(0)), std::to_string(row.Int(1))});
    return out + "</table>";
}
}  // namespace

std::string SysopLogPage() {
    // Joined without a separator, so data_dir has to end in one. The same holds for backup_folder
    // further down.
    const std::string path = BoardSettings.data_dir + "orvik.log";
    std::vector<std::string> lines;
    // The result isn't looked at: if no lines come back, the page simply shows an empty block.
    ReadTextLines(path, lines);
    // The comparison keeps the unsigned subtraction from wrapping round on a short log: 120 lines
    // start at 0, and 1000 lines start at 700.
    const size_t from = lines.size() > kLogLinesShown ? lines.size() - kLogLinesShown : 0;
    // The 300 in this sentence is plain text and has to be changed together with kLogLinesShown.
    std::string out = "<p>The last 300 lines of <code>" + EscapeForHtml(BoardSettings.data_dir) +
                      "orvik.log</code>, newest at the bottom.</p><pre "
                      "style='white-space:pre-wrap;font-size:13px'>";
    for (size_t i = from; i < lines.size(); ++i) out += EscapeForHtml(lines[i]) + "\n";
    return out + "</pre>";
}

std::string SysopSecurityPage(const WebSession& session, const std::string& ok) {
    const BoardSettingsData& s = BoardSettings;
    std::string out = SysopOkLine(ok);
    out +=
        "<h2>Bans</h2><p>An address, or the start of one ending in a dot "
        "(<code>192.0.2.</code>). Orvik bans an address by itself for " +
        std::to_string(s.autoban_minutes) + " minutes after " + std::to_string(s.max_connects) +
        " connections in a minute or " + std::to_string(s.login_fails) +
        " wrong passwords in ten (<code>[security]</code> in orvik.ini). Never banned: " +
        EscapeForHtml(s.allow) + ".</p>";
    out += "<table><tr><th>Address<th>Until<th>Why<th></tr>";
    // An until of 0 is a ban without an end. Bans that have run out are only left out of the list
    // here, not deleted.
    const std::vector<SqlRow> bans = QueryRows(
        "SELECT ip, until, reason FROM bans WHERE until = 0 OR until > :now ORDER BY made DESC",
        {{":now", NowSeconds()}});
    for (const SqlRow& ban : bans) {
        const int64_t until = ban.Int(1);
        // The 0 of a lasting ban must be caught here, or PanelDayTime would print it as a date.
        out += Cells({EscapeForHtml(ban.Text(0)), until != 0 ? PanelDayTime(until) : "for good",
                      EscapeForHtml(ban.Text(2)),
                      "<form class=inline method=post action=/sysop/ban>" +
                          SysopFormTokenInput(session) + "<input type=hidden name=ip value=\"" +
                          EscapeForHtml(ban.Text(0)) +
                          "\"><button name=do value=unban>Lift</button></form>"});
    }
    if (bans.empty()) out += "<tr><td colspan=4>None.</tr>";
    out += "</table>";
    // The values of min are minutes: 1440 is 24 times 60, 10080 is seven times that, and 0 is the
    // ban without an end. This form and the Lift buttons post to the same action, which can tell
    // them apart by do.
    out += "<form method=post action=/sysop/ban style='margin-top:10px'>" +
           SysopFormTokenInput(session) +
           "<input name=ip size=18 placeholder=address> for <select name=min><option "
           "value=60>an hour</option><option value=1440>a day</option><option value=10080>a "
           "week</option><option value=0>good</option></select> because <input name=why "
           "size=30> <button name=do value=ban>Ban</button></form>";
    out += "<h2>Backups</h2><p>A copy of the database is made every day at " +
           std::to_string(s.backup_hour) + ":00 in <code>" + EscapeForHtml(s.backup_folder) +
           "</code>; the last " + std::to_string(s.backup_keep) +
           " are kept (<code>[backup]</code> in orvik.ini).</p><table><tr><th>File<th>Size</tr>";
    // Sorted by name, newest date last: shown the other way round.
    std::vector<std::string> files = ListFolder(s.backup_folder, "orvik-*.db");
    std::reverse(files.begin(), files.end());
    // A negative size, such as an error value, is shown as 0.
    for (const std::string& name : files)
        out += Cells({EscapeForHtml(name),
                      ByteSizeText(std::max<int64_t>(0, FileSize(s.backup_folder + name)))});
    if (files.empty()) out += "<tr><td colspan=2>None yet.</tr>";
    out += "</table><form method=post action=/sysop/backup style='margin-top:10px'>" +
           SysopFormTokenInput(session) + "<button>Back up now</button></form>";
    return out;
}

std::string SysopVaridadaPage(const WebSession& session, const std::string& ok) {
    std::string out = SysopOkLine(ok);
    out += "<table><tr><th>Player<th>Level<th>Gold<th>Bank<th>Charm<th>Wyrms<th>Today<th></tr>";
    // The rows below read these columns by number, from user at 0 to fights at 9, so a new one
    // belongs at the end. Here xp only settles the order of players with equal wins and level.
    const std::vector<SqlRow> players = QueryRows(
        "SELECT user, name, level, gold, bank, charm, wins, alive, day, fights FROM wyrm_players "
        "ORDER BY wins DESC, level DESC, xp DESC");
    // Compared as text with the stored day, so both have to be in the same notation.
    const std::string today = LogDateText(NowSeconds());
    for (const SqlRow& p : players) {
        // A death counts only on the day it was stored: a player with alive at 0 and an earlier
        // day is shown with the stored number of fights instead.
        const std::string state = p.Int(7) == 0 && p.Text(8) == today
                                      ? "dead"
                                      : std::to_string(p.Int(9)) + " fights left";
        out += "<tr><form method=post action=/sysop/wyrmsave>" + SysopFormTokenInput(session) +
               "<input type=hidden name=u value=" + std::to_string(p.Int(0)) + ">";
        out += "<td>" + EscapeForHtml(p.Text(1));
        out += "<td><input name=level size=2 value=" + std::to_string(p.Int(2)) + ">";
        out += "<td><input name=gold size=7 value=" + std::to_string(p.Int(3)) + ">";
        out += "<td><input name=bank size=7 value=" + std::to_string(p.Int(4)) + ">";
        out += "<td>" + std::to_string(p.Int(5));
        out += "<td>" + std::to_string(p.Int(6));
        out += "<td>" + state;
        // All three buttons send the same form, so level, gold and bank go along whichever is
        // pressed, and do tells the action which one it was.
        out +=
            "<td><button name=do value=save>Save</button> <button name=do value=revive>Bring "
            "back</button> <button name=do value=delete style='background:#800'>Start "
            "again</button></form></tr>";
    }
    if (players.empty()) out += "<tr><td colspan=8>Nobody has played yet.</tr>";
    out +=
        "</table><p>Saving a level sets the player's strength, defence and hit points to what "
        "that level has.</p>";
    // The return passes the prompt's answer on to the browser, which doesn't send the form when it
    // is refused.
    out +=
        "<h2>A new game</h2><form method=post action=/sysop/wyrmreset onsubmit=\"return "
        "confirm('Every player starts again, and the news goes. The Hall of Heroes stays. "
        "Sure?')\">" +
        SysopFormTokenInput(session) +
        "<button style='background:#800'>Start Varidada again for everyone</button></form>";
    return out;
}

std::string SysopNumbersPage() {
    const int64_t now = NowSeconds();
    std::string out;
    const DailyCounts calls =
        CountByDay("SELECT COUNT(*) FROM callers WHERE at >= :a AND at < :b", now);
    out += "<h2>Calls a day</h2>" + BarChartSvg(calls.values, calls.labels, 640, 140, "#4a8cff");
    const DailyCounts posts =
        CountByDay("SELECT COUNT(*) FROM messages WHERE posted >= :a AND posted < :b", now);
    out += "<h2>Messages a day</h2>" + BarChartSvg(posts.values, posts.labels, 640, 100, "#3fbf6f");
    const std::vector<int64_t> hours = CallsByHourOfDay();
    std::vector<std::string> hourLabels;
    // Pads the hours below ten, so the labels run from 00 to 23, one for each hour that is
    // charted.
    for (int h = 0; h < 24; ++h) hourLabels.push_back((h < 10 ? "0" : "") + std::to_string(h));
    out += "<h2>When people call (hour of the day)</h2>" +
           BarChartSvg(hours, hourLabels, 640, 100, "#e0a030");
    // 2592000 is 30 times 86400 seconds, counted back from this moment and not from midnight as in
    // the charts above. The list beside it has no time limit: it counts all stored messages by
    // name and keeps the eight highest.
    out +=
        "<div style='display:flex;gap:40px;flex-wrap:wrap'><div><h2>Ways in (30 days)</h2>" +
        TwoColumnTable(WaysInSince(now - 2592000, -1)) + "</div><div><h2>Most messages</h2>" +
        TwoColumnTable(QueryRows(
            "SELECT fromname, COUNT(*) FROM messages GROUP BY fromname ORDER BY 2 DESC LIMIT 8")) +
        "</div></div>";
    return out;
}

std::string SysopSchedulePage(const WebSession& session, const std::string& ok) {
    std::string out = SysopOkLine(ok);
    out +=
        "<p>What the BBS does by itself (<code>[schedule]</code> in orvik.ini: "
        "<code>eventN = time, days, action[, text]</code>).</p>";
    out += "<table><tr><th>Event<th>When<th>Does<th>Last ran<th>Next<th></tr>";
    const int64_t now = NowSeconds();
    for (const ScheduleEvent& e : ScheduleEvents) {
        // Cut to 99 characters, the colon and space included, while still plain text, and escaped
        // only in the row below. Cutting after escaping could split an entity in the middle.
        const std::string does = e.action + (e.text.empty() ? "" : FirstChars(": " + e.text, 99));
        std::string last = "-";
        // An event whose lastRun is 0 keeps the dash.
        if (e.lastRun != 0) {
            last = PanelDayTime(e.lastRun);
            // The result is escaped here because last goes into its cell as it is; escaping it
            // again below would show the entities as text.
            if (!e.lastResult.empty())
                last += EscapeForHtml(FirstChars(" (" + e.lastResult + ")", 99));
        }
        const int64_t next = NextDueTime(e, now);
        // The button sends the event's name and not its place in the list, so a reordered list
        // doesn't make an open page run another event. A next time of 0 is shown as a dash.
        out += Cells({EscapeForHtml(e.name), EscapeForHtml(e.time + " " + e.days),
                      EscapeForHtml(does), last, next != 0 ? PanelDayTime(next) : "-",
                      "<form class=inline method=post action=/sysop/runevent>" +
                          SysopFormTokenInput(session) + "<input type=hidden name=e value=\"" +
                          EscapeForHtml(e.name) + "\"><button>Run now</button></form>"});
    }
    if (ScheduleEvents.empty()) out += "<tr><td colspan=6>None: add some to orvik.ini.</tr>";
    return out + "</table>";
}

// The /stats page (see stats_page.h). Stored times are the board's local clock, so every window
// is taken from the board's now, bound into the query, never from SQL's own (UTC) clock.
#include "web/stats_page.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "accounts/badges.h"
#include "core/database.h"
#include "core/settings.h"
#include "messages/message_base.h"
#include "platform/clock.h"
#include "teletext/page_store.h"
#include "web/call_counts.h"
#include "web/charts.h"
#include "web/site_page.h"

namespace {
// Builds the public numbers page as one HTML string, from top to bottom: a line of totals, two day
// charts, a heat map of calls, a wrapping row of top lists and the badges. The charts go through
// DayChart, which has DayCounts run one count query for each day. The lists go through RowsList,
// either with rows already fetched or by way of TopList, which runs its query first. Nothing is
// kept here between calls, so the counts are asked for again each time the page is built.
constexpr int64_t kDaySeconds = 86400;

// The counts of the last 30 days, oldest first, of the rows whose column lies in each day.
void DayCounts(const char* sql, std::vector<int64_t>& values, std::vector<std::string>& labels) {
    // Read once, so that all 30 days are counted back from the same moment even if midnight passes
    // during the queries.
    const int64_t now = NowSeconds();
    // n falls from 29 to 0, so the last bar is today, which is still filling up.
    for (int64_t n = 29; n >= 0; --n) {
        const int64_t t = now - n * kDaySeconds;
        // Takes t down to its midnight: for t = 200000 the remainder is 27200 and start is 172800.
        // Adding a day and taking the remainder again keeps it from 0 to 86399 even when t is
        // negative.
        const int64_t start = t - ((t % kDaySeconds) + kDaySeconds) % kDaySeconds;
        // The query has to use both :a and :b. The callers test >= :a and < :b, so a row stamped
        // exactly at midnight counts in the day it opens and not in the one before.
        values.push_back(QueryInt(sql, {{":a", start}, {":b", start + kDaySeconds}}));
        const LocalTime lt = SplitLocalSeconds(t);
        char label[8];
        // Day first, so 7 March reads 07/03. That is five characters and the closing zero, which
        // fit in the eight bytes.
        std::snprintf(label, sizeof label, "%02d/%02d", lt.day, lt.month);
        labels.push_back(label);
    }
}

// heading goes into the HTML as it stands, so it has to be fixed text and not something from the
// data.
std::string DayChart(const char* heading, const char* sql, int64_t height, const char* colour) {
    std::vector<int64_t> values;
    std::vector<std::string> labels;
    DayCounts(sql, values, labels);
    return std::string("<h2>") + heading + "</h2>" +
           BarChartSvg(values, labels, 640, height, colour);
}

// A top list of (label, number) rows; badgeTitles shows badge keys as their titles.
std::string RowsList(const char* heading, const std::vector<SqlRow>& rows, const char* colour,
                     bool badgeTitles = false) {
    std::vector<std::string> labels;
    std::vector<int64_t> values;
    for (const SqlRow& row : rows) {
        // Column 0 is the label and column 1 the number, so each query given to a list must select
        // them in that order.
        labels.push_back(badgeTitles ? BadgeTitle(row.Text(0)) : row.Text(0));
        values.push_back(row.Int(1));
    }
    // With no rows a short line stands in for the bar table, so the heading isn't left with
    // nothing below it.
    return std::string("<div><h2>") + heading + "</h2>" +
           (labels.empty() ? "<p class=dim>Nobody yet.</p>"
                           : BarTableHtml(labels, values, colour)) +
           "</div>";
}

std::string TopList(const char* heading, const char* sql, const SqlParams& params,
                    const char* colour, bool badgeTitles = false) {
    return RowsList(heading, QueryRows(sql, params), colour, badgeTitles);
}
}  // namespace

std::string BuildStatsPage() {
    std::string out = SitePageHead("The numbers: " + BoardSettings.name) + "<main><h1>" +
                      EscapeForHtml(BoardSettings.name) + " in numbers</h1>";
    out += "<p>" + QueryCountText("SELECT COUNT(*) FROM users") + " members, " +
           EscapeForHtml(StatValue("calls", "0")) + " calls, " + MessageTotalText() +
           " messages, " + QueryCountText("SELECT COUNT(*) FROM badges") + " badges earned, " +
           EscapeForHtml(StatValue("searches", "0")) + " searches, " +
           std::to_string(CountPages()) + " teletext pages.</p>";
    out += DayChart("Calls a day", "SELECT COUNT(*) FROM callers WHERE at >= :a AND at < :b", 140,
                    "#4a8cff");
    out += DayChart("Messages a day",
                    "SELECT COUNT(*) FROM messages WHERE posted >= :a AND posted < :b", 100,
                    "#3fbf6f");
    out +=
        "<h2>When people call</h2><p class=dim>The last 90 days, by day of the week and hour: the "
        "brighter, the busier.</p>" +
        CallsHeatMapSvg();
    // Opens the box that lays the lists side by side; it is closed after the last list, so a new
    // list belongs between the two.
    out += "<div style='display:flex;flex-wrap:wrap;gap:40px'>";
    // This window slides with the clock: it starts exactly 30 * 86400 = 2592000 seconds ago, not
    // at a midnight as the day charts do.
    out +=
        RowsList("Ways in (30 days)", WaysInSince(NowSeconds() - 30 * kDaySeconds, 12), "#e0a030");
    out += TopList("Most messages",
                   "SELECT handle, posts FROM users WHERE posts > 0 ORDER BY posts DESC LIMIT 8",
                   {}, "#3fbf6f");
    // The page is public, so only areas with no read group and a read level of 10 or less are
    // named. The join leaves out areas that have no rows in area_blocks.
    out += TopList("Busiest areas",
                   // The kept per-area counts, not a count of every message.
                   "SELECT a.name, SUM(b.n) AS n FROM areas a JOIN area_blocks b ON b.area = a.id "
                   "WHERE a.rgroup = '' AND a.readlevel <= 10 GROUP BY a.id HAVING n > 0 ORDER BY "
                   "n DESC LIMIT 8",
                   {}, "#4a8cff");
    out +=
        TopList("Most uploads",
                "SELECT handle, uploads FROM users WHERE uploads > 0 ORDER BY uploads DESC LIMIT 8",
                {}, "#c050e0");
    // The join leaves out badges whose user is no longer in users, so these counts can add up to
    // less than the total at the top of the page.
    out += TopList("Most badges",
                   "SELECT u.handle, COUNT(*) AS n FROM badges b JOIN users u ON u.id = b.user "
                   "GROUP BY b.user ORDER BY n DESC LIMIT 8",
                   {}, "#ffd23a");
    // Counts holders, not rows: a user with the same badge twice counts once. The query yields
    // badge keys, so the last argument is true to show titles.
    out += TopList("Badges given",
                   "SELECT badge, COUNT(DISTINCT user) AS n FROM badges GROUP BY badge ORDER BY n "
                   "DESC LIMIT 10",
                   {}, "#ff7a3a", true);
    out += "</div><h2>The badges</h2><p class=badges>";
    for (const BadgeDef& b : BadgeDefs)
        out +=
            "<span title=\"" + EscapeForHtml(b.deed) + "\">" + EscapeForHtml(b.title) + "</span> ";
    return out + "</p></main>" + SitePageFoot();
}

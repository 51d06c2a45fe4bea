// Zuravirad's four lists: the corporations (ending at the corporation prompt), the news, the
// traders ranked by worth and the Hall of Fame of past seasons. Names are cleaned and fitted to
// their columns by the characters that show, so their colour codes never move the next column.
#include <cstdio>

#include "accounts/columns.h"
#include "core/database.h"
#include "core/text.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_screens.h"
#include "messages/safe_text.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
// Each screen here queries the database afresh, prints its rows in fixed-width columns or as dated
// lines, and ends by waiting for a key or, for corporations, an answer. Worth is worked out in SQL
// from the shared kTraderWorthSql expression, which orders both the corporations and the traders.
// Apart from the prompts nothing is changed, so the screens can be shown in any order.
std::string N(int64_t n) {
    return std::to_string(n);
}

std::string Right(int64_t n, int64_t width) {
    return RightAligned(N(n), width);
}

// Pads with a zero on the left, so 7 becomes "07" and the dates line up.
std::string TwoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}
}  // namespace

void ShowCorporations(Node& node) {
    StarPlayerRow t;
    if (!LoadTrader(node.userId, t)) {
        LeaveZuraviradGone(node);
        return;
    }
    ShowTitleBar(node, "Zuravirad: corporations");
    PrintLine(node,
              "|07Traders in a corporation pass each other's fighters, never fight each other,");
    PrintLine(node, "|07leave each other's planets be, and are ranked together.");
    PrintLine(node, "");
    // The headings match the widths used below: 2 for the rank, a space, 24 for the name, then 8,
    // 13 and 9 for the right-aligned numbers. A change to one needs the same change to the other.
    PrintLine(node, "|08   Corporation              Members        Worth  Planets");
    // Each figure comes from its own subquery, so joining planets can't multiply the members or
    // their worth. SUM over no members is NULL, which COALESCE turns into 0. ORDER BY 3 means the
    // third selected column, the total worth, so adding a column before it would change the order.
    const auto rows = QueryRows(
        "SELECT c.name, (SELECT COUNT(*) FROM star_players p WHERE p.corp = c.name), (SELECT "
        "COALESCE(SUM(" +
        std::string(kTraderWorthSql) +
        "), 0) FROM star_players p WHERE p.corp = c.name), (SELECT COUNT(*) FROM star_sectors s "
        "JOIN star_players p ON p.user = s.powner WHERE p.corp = c.name) FROM star_corps c ORDER "
        "BY 3 DESC");
    int64_t rank = 0;
    for (const SqlRow& r : rows)
        PrintLine(node, "|14" + Right(++rank, 2) + " |15" + WrittenColumn(r.Text(0), 24) + "|07" +
                            Right(r.Int(1), 8) + "|14" + Right(r.Int(2), 13) + "|07" +
                            Right(r.Int(3), 9));
    if (rows.empty()) PrintLine(node, "|08   (none yet)");
    PrintLine(node, "");
    // What is offered depends on the trader's own state: a member can leave, anyone else can found
    // or join. Both questions carry the prompt name "corp".
    if (!t.corp.empty()) {
        std::string line = "|07You're in |15" + WrittenText(t.corp) + "|07 with: ";
        // The viewer is left out of the list, so for a sole member nothing follows "with:".
        for (const SqlRow& r :
             QueryRows("SELECT name, sector FROM star_players WHERE corp = :c AND user <> :u",
                       {{":c", t.corp}, {":u", t.user}}))
            line += "|14" + r.Text(0) + "|08 (sector " + N(r.Int(1)) + ") ";
        PrintLine(node, line);
        PrintLine(node, "");
        AskZuravirad(node, "corp", "|15L|07eave it (Enter: back): |15", 1);
        return;
    }
    AskZuravirad(node, "corp", "|15F|07ound a corporation, |15J|07oin one (Enter: back): |15", 1);
}

void ShowStarNews(Node& node) {
    ShowTitleBar(node, "Zuravirad: the news");
    // The newest 16 items, by id rather than by time, so items written in the same second still
    // keep their order.
    for (const SqlRow& r : QueryRows("SELECT at, text FROM star_news ORDER BY id DESC LIMIT 16")) {
        const LocalTime at = SplitLocalSeconds(r.Int(0));
        PrintLine(node, "|08" + TwoDigits(at.day) + "/" + TwoDigits(at.month) + " " +
                            TwoDigits(at.hour) + ":" + TwoDigits(at.minute) + " |07" +
                            WrittenText(r.Text(1)));
    }
    PressAKey(node, kStateZuraviradSector);
}

void ShowTraderRanks(Node& node) {
    std::string title = "Zuravirad: the traders";
    if (ZuraviradSettings.seasonDays > 0)
        title += " (season " + N(SeasonNumber()) + ", " + N(SeasonDaysLeft()) + " days left)";
    ShowTitleBar(node, title);
    PrintLine(node, "|08   Trader               Worth      Sector  Fighters  Planets  Kills");
    // Ranked in the query; only the first 15 are read.
    const auto rows = QueryRows("SELECT * FROM star_players ORDER BY " +
                                std::string(kTraderWorthSql) + " DESC LIMIT 15");
    int64_t rank = 0;
    for (const SqlRow& r : rows) {
        const StarPlayerRow t = TraderFromRow(r);
        // Planets are held in the sectors' table, so they take one more query for each trader
        // listed, 15 at most.
        const int64_t planets =
            QueryInt("SELECT COUNT(*) FROM star_sectors WHERE powner = :u", {{":u", t.user}});
        // The order came from the SQL expression but the figure shown comes from TraderWorth, so
        // the two must use the same formula or the list will look out of order. Destroyed traders
        // keep their place and are marked.
        PrintLine(node, "|14" + Right(++rank, 2) + " |15" + WrittenColumn(t.name, 20) + " |14" +
                            Right(TraderWorth(t), 9) + "  |07" + Right(t.sector, 6) +
                            Right(t.fighters, 10) + Right(planets, 9) + Right(t.kills, 7) +
                            (t.alive == 0 ? " |12(destroyed)" : ""));
    }
    PressAKey(node, kStateZuraviradSector);
}

void ShowHallOfFame(Node& node) {
    ShowTitleBar(node, "Zuravirad: the Hall of Fame");
    // This chooses the introduction and whether an empty hall gets its message. Results already
    // stored are listed even when seasons are switched off.
    const bool seasons = ZuraviradSettings.seasonDays > 0;
    if (!seasons) {
        PrintLine(node,
                  "|07Zuravirad isn't played in seasons here (|15[zuravirad] season_days|07), so "
                  "there's no Hall of Fame.");
    } else {
        PrintLine(node, "|07Zuravirad is played in seasons of |15" +
                            N(ZuraviradSettings.seasonDays) + "|07 days. This is season |15" +
                            N(SeasonNumber()) + "|07, with |15" + N(SeasonDaysLeft()) +
                            "|07 days to go;");
        PrintLine(node,
                  "|07then the three richest traders go up here, and a new galaxy opens for "
                  "everyone.");
    }
    PrintLine(node, "");
    // At three places a season, 30 rows cover the last ten seasons.
    const auto rows = QueryRows(
        "SELECT season, place, name, worth, ended FROM star_fame ORDER BY season DESC, place "
        "LIMIT 30");
    // The rows arrive grouped by season, so a heading is due whenever the number differs from the
    // one before. Starting at -1 gives the first row its heading: seasons 4, 4, 4, 3 print two
    // headings.
    int64_t lastSeason = -1;
    for (const SqlRow& r : rows) {
        if (r.Int(0) != lastSeason || lastSeason == -1) {
            lastSeason = r.Int(0);
            const LocalTime ended = SplitLocalSeconds(r.Int(4));
            PrintLine(node, "|11Season " + N(lastSeason) + "|08, ended " + TwoDigits(ended.day) +
                                "/" + TwoDigits(ended.month) + "/" + N(ended.year));
        }
        PrintLine(node, "|14  " + N(r.Int(1)) + " |15" + WrittenColumn(r.Text(2), 22) + " |07" +
                            Right(r.Int(3), 10));
    }
    if (rows.empty() && seasons) PrintLine(node, "|08No season has ended yet.");
    PressAKey(node, kStateZuraviradSector);
}

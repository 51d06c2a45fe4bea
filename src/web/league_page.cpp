// The /league page (see league_page.h). Player and board names come from other boards' posts:
// every one is escaped.
#include "web/league_page.h"

#include <vector>

#include "core/settings.h"
#include "games/league/league.h"
#include "web/site_page.h"

std::string BuildLeaguePage() {
    std::string out = SitePageHead("The league") + "<main><h1>The league</h1>";
    const std::string& echo = QuizLeagueSettings.leagueEcho;
    // Leaves before the grid is opened, so it closes only main, while the return at the end closes
    // both.
    if (echo.empty()) return out + "<p>This BBS isn't in a league.</p></main>" + SitePageFoot();
    out +=
        "<p>The best players on every BBS in the league, as each sent them last (over FidoNet, "
        "in the echo " +
        EscapeForHtml(echo) + "); this BBS's own players are in yellow.</p><div class=grid>";
    std::vector<LeagueRow> rows;
    for (const char* game : LeagueGameKey) {
        LeagueRowsOfGame(game, rows, 10);
        // A game without rows gets no heading and no table.
        if (rows.empty()) continue;
        out += "<div><h2>" + EscapeForHtml(LeagueGameTitle(game)) +
               "</h2><table class=list><tr><th>#</th><th>Player</th><th>BBS</th><th "
               "class=n>Score</th></tr>";
        // Places count the rows as they come, so two equal scores still get different numbers, and
        // each game starts again at 1.
        int64_t place = 0;
        // The board's name is compared before it is escaped; comparing the escaped text would miss
        // this board's own rows when its name holds a character such as "&".
        for (const LeagueRow& row : rows)
            out += std::string(row.bbs == BoardSettings.name ? "<tr class=new>" : "<tr>") + "<td>" +
                   std::to_string(++place) + "</td><td>" + EscapeForHtml(row.player) +
                   "</td><td class=dim>" + EscapeForHtml(row.bbs) + "</td><td class=n>" +
                   std::to_string(row.score) + "</td></tr>";
        out += "</table></div>";
    }
    return out + "</div></main>" + SitePageFoot();
}

// State 98, the league table (see league_screen.h). Names come from other boards: they go out
// through SafeWrittenText, so their colour codes colour and nothing else of them works, and are
// fitted to their columns after that, by the characters that show.
#include "games/league/league_screen.h"

#include <vector>

#include "accounts/columns.h"
#include "core/screen_states.h"
#include "core/settings.h"
#include "core/text.h"
#include "games/league/league.h"
#include "messages/safe_text.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

void ShowLeagueTable(Node& node) {
    ShowTitleBar(node, "The league");
    const std::string& echo = QuizLeagueSettings.leagueEcho;
    if (echo.empty()) {
        PrintLine(node, "|07This BBS isn't in a league ([league] echo in orvik.ini).");
        PressAKey(node, kStateDoors);
        return;
    }
    PrintLine(node,
              "|08The best on every BBS in the league (echo " + echo + "); this BBS's in yellow.");
    SendNewLine(node);
    bool any = false;
    std::vector<LeagueRow> rows;
    for (const char* game : LeagueGameKey) {
        LeagueRowsOfGame(game, rows, 3);
        if (rows.empty()) continue;
        any = true;
        PrintLine(node, "|11" + SafeWrittenText(LeagueGameTitle(game)));
        int64_t place = 0;
        for (const LeagueRow& row : rows) {
            const bool ours = row.bbs == BoardSettings.name;
            PrintLine(node, "|14 " + std::to_string(++place) + (ours ? " |14" : " |15") +
                                WrittenColumn(row.player, 18) + (ours ? " |14" : " |03") +
                                WrittenColumn(row.bbs, 30) + (ours ? " |14" : " |07") +
                                RightAligned(std::to_string(row.score), 9));
        }
    }
    if (!any) PrintLine(node, "|07No scores yet: they come with the next FidoNet mail.");
    PressAKey(node, kStateDoors);
}

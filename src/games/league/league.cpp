// The daily quiz and the league of boards; only the league echo's name is read so far, so the
// games menu knows whether to offer the league.
#include "games/league/league.h"

#include "core/ini.h"
#include "core/settings.h"
#include "core/text.h"

std::string LeagueEcho;

void SetUpQuizAndLeague() {
    LeagueEcho.clear();
    if (!OpenIni(BoardSettings.iniPath)) return;
    if (SelectIniSection("league")) LeagueEcho = UpperAscii(TrimSpaces(IniString("echo", "")));
    CloseIni();
}
void TickLeague() {}
bool PostLeagueScores() {
    return false;
}

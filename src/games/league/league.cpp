// The quiz and league settings and tables; the league's echo traffic is not built yet.
#include "games/league/league.h"

#include "core/database.h"
#include "core/ini.h"
#include "core/settings.h"
#include "core/text.h"

QuizLeagueSettingsData QuizLeagueSettings;

void SetUpQuizAndLeague() {
    QuizLeagueSettings = QuizLeagueSettingsData{};
    if (OpenIni(BoardSettings.iniPath)) {
        if (SelectIniSection("quiz")) QuizLeagueSettings.quizFile = IniString("file", "quiz.txt");
        if (SelectIniSection("league")) {
            QuizLeagueSettings.leagueEcho = UpperAscii(TrimSpaces(IniString("echo", "")));
            QuizLeagueSettings.leagueHour = IniInt("hour", 3);
        }
        CloseIni();
    }
    ExecSql(
        "CREATE TABLE IF NOT EXISTS quiz_answers (day TEXT, user INTEGER, name TEXT, pick "
        "INTEGER, ok INTEGER, at INTEGER, PRIMARY KEY(day, user));"
        "CREATE TABLE IF NOT EXISTS league (bbs TEXT, addr TEXT, game TEXT, player TEXT, score "
        "INTEGER, at INTEGER);"
        "CREATE TABLE IF NOT EXISTS chess_games (id INTEGER PRIMARY KEY, kind TEXT, white "
        "INTEGER, black INTEGER, board TEXT, turn INTEGER, moves TEXT DEFAULT '', status TEXT "
        "DEFAULT 'play', started INTEGER, last INTEGER, winner INTEGER DEFAULT 0)");
}

void TickLeague() {}
bool PostLeagueScores() {
    return false;
}

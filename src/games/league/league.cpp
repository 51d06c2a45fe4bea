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

std::string LeagueGameTitle(const std::string& game) {
    static const struct {
        const char *key, *title;
    } kTitles[] = {{"zuravirad", "Zuravirad (worth)"},     {"kingdoms", "Kingdoms (worth)"},
                   {"hangman", "Hangman (words guessed)"}, {"varidada", "Varidada (experience)"},
                   {"quiz", "Daily quiz (points)"},        {"daruvived", "Daruvived (best score)"},
                   {"gridrunners", "Zazi Rarirav (wins)"}, {"chess", "Chess by mail (wins)"},
                   {"draughts", "Draughts by mail (wins)"}};
    for (const auto& t : kTitles)
        if (game == t.key) return t.title;
    return game;
}

void LeagueRowsOfGame(const std::string& game, std::vector<LeagueRow>& out, int64_t limit) {
    out.clear();
    for (const SqlRow& row : QueryRows(
             "SELECT player, bbs, score FROM league WHERE game = :g ORDER BY score DESC LIMIT :n",
             {{":g", game}, {":n", limit}}))
        out.push_back({row.Text(0), row.Text(1), row.Int(2)});
}

void TickLeague() {}
bool PostLeagueScores() {
    return false;
}

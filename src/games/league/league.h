// The daily quiz and the league of boards: their settings and tables are set up at start; the
// league's posting and reading are not built yet, so those calls do nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct QuizLeagueSettingsData {
    std::string quizFile = "quiz.txt";
    std::string leagueEcho;  // upper case; empty: no league
    int64_t leagueHour = 3;
};
extern QuizLeagueSettingsData QuizLeagueSettings;

// Reads [quiz] and [league] (a missing file or section keeps the defaults) and makes the
// quiz_answers, league and chess_games tables when they are missing.
void SetUpQuizAndLeague();
struct LeagueRow {
    std::string player, bbs;
    int64_t score = 0;
};
// The display title of a league game key ("zuravirad" -> "Zuravirad (worth)"); an unknown key
// comes back as it is.
std::string LeagueGameTitle(const std::string& game);
// The best rows of a game, highest score first, at most limit of them (none when the query fails).
void LeagueRowsOfGame(const std::string& game, std::vector<LeagueRow>& out, int64_t limit);
// Posts and reads league scores.
void TickLeague();
// Posts this board's best players to the league echo; false while no [league] echo is set
// (always, until the league is built).
bool PostLeagueScores();

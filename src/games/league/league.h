// The daily quiz and the league of boards: their settings and tables are set up at start; the
// league's posting and reading are not built yet, so those calls do nothing.
#pragma once
#include <cstdint>
#include <string>

struct QuizLeagueSettingsData {
    std::string quizFile = "quiz.txt";
    std::string leagueEcho;  // upper case; empty: no league
    int64_t leagueHour = 3;
};
extern QuizLeagueSettingsData QuizLeagueSettings;

// Reads [quiz] and [league] (a missing file or section keeps the defaults) and makes the
// quiz_answers, league and chess_games tables when they are missing.
void SetUpQuizAndLeague();
// Posts and reads league scores.
void TickLeague();
// Posts this board's best players to the league echo; false while no [league] echo is set
// (always, until the league is built).
bool PostLeagueScores();

// The daily quiz and the league of boards; so far only the league echo's name is read.
#pragma once
#include <string>

// [league] echo, trimmed and upper-cased; empty while the board is in no league.
extern std::string LeagueEcho;

// Reads [quiz] and [league] and makes their tables.
void SetUpQuizAndLeague();
// Posts and reads league scores.
void TickLeague();
// Posts this board's best players to the league echo; false while no [league] echo is set
// (always, until the league is built).
bool PostLeagueScores();

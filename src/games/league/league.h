// The daily quiz and the league of boards; not built yet, so both calls do nothing.
#pragma once

// Reads [quiz] and [league] and makes their tables.
void SetUpQuizAndLeague();
// Posts and reads league scores.
void TickLeague();
// Posts this board's best players to the league echo; false while no [league] echo is set
// (always, until the league is built).
bool PostLeagueScores();

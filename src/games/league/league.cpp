// Empty bodies until this part of the server is built.
#include "games/league/league.h"

void SetUpQuizAndLeague() {}
void TickLeague() {}
bool PostLeagueScores() {
    return false;
}

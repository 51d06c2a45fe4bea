// The daily quiz and the league of boards: SetUpQuizAndLeague reads [quiz] and [league] and makes
// their tables; TickLeague posts and reads league scores. Not built yet: both do nothing.
#pragma once

void SetUpQuizAndLeague();
void TickLeague();

// The once-a-minute badge check of the main loop: every online user is tested for badges.
// The last-check tick lives for the run (0 at start).
#pragma once

// Called on every main-loop pass; does its work at most once a minute.
void RunBadgeCheck();
// Forgets the last check (tests).
void ResetBadgeCheck();

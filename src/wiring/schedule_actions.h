// The schedule's action words that reach into the subsystems (fido, message, logoff, feeds,
// pages, inserter, badges, league), given to the scheduler's table (core/scheduler.h).
#pragma once

// Sets those eight words' actions (SetScheduleAction).
void InstallScheduleActions();

// The scheduler and daily backups: ReadScheduleConfig reads [schedule]; RunScheduler runs due
// events each pass; CheckDailyBackup makes the day's database backup. Not built yet: all do
// nothing.
#pragma once

void ReadScheduleConfig();
void RunScheduler();
void CheckDailyBackup();

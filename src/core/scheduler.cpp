// Placeholder: nothing to do until this part of the server is built.
#include "core/scheduler.h"

void ReadScheduleConfig() {}
void RunScheduler() {}
void CheckDailyBackup() {}

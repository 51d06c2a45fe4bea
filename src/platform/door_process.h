// Ending a door's process group: SIGTERM at once and SIGKILL two seconds later for whatever
// is left, without blocking; and asking, without waiting, whether a process still runs (it
// is reaped when it has ended).
#pragma once
#include <cstdint>

// Sends SIGTERM to the group led by pid and remembers to send SIGKILL in two seconds.
void EndProcessGroup(int64_t pid);
// Sends the SIGKILLs that are due and reaps the groups' leaders; call every pass.
void ServiceEndingProcesses();
// True while pid has not ended (reaping it once it has).
bool ProcessRunning(int64_t pid);

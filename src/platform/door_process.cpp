// The process-group endings of door_process.h. The pending SIGKILLs live in a small list on
// the main thread; a group whose leader was already reaped is still signalled by its number,
// which the kernel does not hand out again while any member lives.
#include "platform/door_process.h"

#include <sys/wait.h>

#include <csignal>
#include <vector>

#include "platform/clock.h"

namespace {
constexpr int64_t kKillAfterMs = 2000;
struct Ending {
    int64_t pid;
    int64_t killAtMs;
};
std::vector<Ending> Endings;
}  // namespace

void EndProcessGroup(int64_t pid) {
    if (pid <= 0) return;
    kill(static_cast<pid_t>(-pid), SIGTERM);
    kill(static_cast<pid_t>(pid), SIGTERM);
    Endings.push_back({pid, TickMs() + kKillAfterMs});
}

void ServiceEndingProcesses() {
    const int64_t now = TickMs();
    for (size_t i = 0; i < Endings.size();) {
        ProcessRunning(Endings[i].pid);
        if (now >= Endings[i].killAtMs) {
            kill(static_cast<pid_t>(-Endings[i].pid), SIGKILL);
            kill(static_cast<pid_t>(Endings[i].pid), SIGKILL);
            ProcessRunning(Endings[i].pid);
            Endings.erase(Endings.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

bool ProcessRunning(int64_t pid) {
    if (pid <= 0) return false;
    int status = 0;
    return waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == 0;
}

// Child processes through posix_spawnp: no shell, no fork of a large process image.
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

extern char** environ;

namespace {

std::atomic<bool> ChildSignalsWatched{false};
// Set at the start, so a child that ended before the handler was in place is still reaped.
std::atomic<bool> ChildEnded{true};

// Spawns argv with stdin on /dev/null and stdout/stderr on outFd (or /dev/null when -1).
int Spawn(const std::vector<std::string>& argv, int outFd) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outFd, 2);
        posix_spawn_file_actions_addclose(&actions, outFd);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? static_cast<int>(pid) : -1;
}

int ExitStatusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

int StartProcess(const std::vector<std::string>& argv) {
    return Spawn(argv, -1);
}

int RunProcessAndWait(const std::vector<std::string>& argv, std::string* output) {
    int fds[2] = {-1, -1};
    if (output != nullptr) {
        output->clear();
        if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    }
    const int pid = Spawn(argv, output != nullptr ? fds[1] : -1);
    if (output != nullptr) {
        close(fds[1]);
        if (pid > 0) {
            char buffer[4096];
            for (;;) {
                const ssize_t got = read(fds[0], buffer, sizeof buffer);
                if (got > 0) {
                    output->append(buffer, static_cast<size_t>(got));
                } else if (got < 0 && errno == EINTR) {
                    continue;
                } else {
                    break;
                }
            }
        }
        close(fds[0]);
    }
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // posix_spawnp reports a missing program as exit 127 from the child.
    return ExitStatusOf(status);
}

void WatchChildSignals(bool on) {
    ChildSignalsWatched.store(on);
}

void NoteChildEnded() {
    ChildEnded.store(true);
}

int ReapChildProcesses() {
    // Cleared before asking: a child that ends after the last answer below sets it again.
    if (ChildSignalsWatched.load() && !ChildEnded.exchange(false)) return 0;
    int reaped = 0;
    int status = 0;
    while (waitpid(-1, &status, WNOHANG) > 0) ++reaped;
    return reaped;
}

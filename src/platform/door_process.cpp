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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
// The argument vector for exec, built before the fork: nothing is allocated in the child.
std::vector<char*> ArgPointers(const std::vector<std::string>& argv) {
    std::vector<char*> p;
    for (const std::string& a : argv) p.push_back(const_cast<char*>(a.c_str()));
    p.push_back(nullptr);
    return p;
}

// Every descriptor from first up but keep; close_range where the kernel has it.
void CloseFromBut(int first, int keep) {
    auto closeRange = [](int from, int to) {
        if (from > to) return;
        if (close_range(static_cast<unsigned>(from), static_cast<unsigned>(to), 0) == 0) return;
        for (int fd = from; fd <= std::min(to, 65535); ++fd) close(fd);
    };
    closeRange(first, keep - 1);
    closeRange(std::max(first, keep + 1), INT_MAX);
}

// What the child sends back on its error pipe when it can't become the program; the pipe is
// closed on exec, so an empty read means the program runs.
struct StartFailure {
    int stage = 0;  // 1 entering the folder, 2 the exec
    int error = 0;
};

[[noreturn]] void ExecChild(std::vector<char*>& args, const std::string& dir, int errorFd) {
    StartFailure f;
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
        f = {1, errno};
    } else {
        execv(args[0], args.data());
        f = {2, errno};
    }
    if (write(errorFd, &f, sizeof f) < 0) _exit(127);
    _exit(127);
}

// The close-on-exec pipe the child reports a failed start on.
bool ErrorPipe(int fds[2]) {
    return pipe2(fds, O_CLOEXEC) == 0;
}

// After the fork: waits for the child's exec (the pipe closes) or its report of why it could
// not; on a failure the child is reaped and the reason put in out.failure.
bool ChildStarted(pid_t pid, int errorPipe[2], const std::vector<std::string>& argv,
                  const std::string& dir, DoorChild& out) {
    close(errorPipe[1]);
    StartFailure f;
    ssize_t got;
    do {
        got = read(errorPipe[0], &f, sizeof f);
    } while (got < 0 && errno == EINTR);
    close(errorPipe[0]);
    if (got != static_cast<ssize_t>(sizeof f)) return true;
    waitpid(pid, nullptr, 0);
    out.failure = f.stage == 1 ? "can't enter " + dir + ": " + std::strerror(f.error)
                               : argv[0] + ": " + std::strerror(f.error);
    return false;
}
}  // namespace

std::string FindProgram(const std::string& command) {
    if (command.empty()) return {};
    if (command.find('/') != std::string::npos) return command;
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        std::string folder = list.substr(start, colon - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + command;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = colon + 1;
    }
    return {};
}

bool StartStdioChild(const std::vector<std::string>& argv, const std::string& dir, DoorChild& out) {
    if (argv.empty() || argv[0].empty()) return false;
    int in[2], outPipe[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    int errorPipe[2];
    if (!ErrorPipe(errorPipe)) {
        for (int fd : {in[0], in[1], outPipe[0], outPipe[1]}) close(fd);
        return false;
    }
    auto args = ArgPointers(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int errorFd = fcntl(errorPipe[1], F_DUPFD_CLOEXEC, 3);
        dup2(in[0], 0);
        dup2(outPipe[1], 1);
        CloseFromBut(3, errorFd);
        ExecChild(args, dir, errorFd);
    }
    close(in[0]);
    close(outPipe[1]);
    if (pid < 0 || !ChildStarted(pid, errorPipe, argv, dir, out)) {
        if (pid < 0) {
            close(errorPipe[0]);
            close(errorPipe[1]);
            out.failure = std::string("fork: ") + std::strerror(errno);
        }
        close(in[1]);
        close(outPipe[0]);
        return false;
    }
    setpgid(pid, pid);  // also here, so a signal sent at once reaches the group
    fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
    fcntl(outPipe[0], F_SETFL, fcntl(outPipe[0], F_GETFL) | O_NONBLOCK);
    out.pid = pid;
    out.inFd = in[1];
    out.outFd = outPipe[0];
    return true;
}

bool StartSocketChild(const std::vector<std::string>& argv, const std::string& dir, int socketFd,
                      int socketNumber, DoorChild& out) {
    if (argv.empty() || argv[0].empty() || socketFd < 0 || socketNumber < 3) return false;
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return false;
    int errorPipe[2];
    if (!ErrorPipe(errorPipe)) {
        close(devNull);
        return false;
    }
    auto args = ArgPointers(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        // Above every number the door keeps, so that the moves below leave it alone.
        const int errorFd = fcntl(errorPipe[1], F_DUPFD_CLOEXEC, socketNumber + 1);
        dup2(devNull, 0);
        dup2(devNull, 1);
        if (socketFd == socketNumber) {
            fcntl(socketFd, F_SETFD, 0);
        } else {
            dup2(socketFd, socketNumber);
        }
        // The door reads and writes its socket with ordinary blocking calls.
        fcntl(socketNumber, F_SETFL, fcntl(socketNumber, F_GETFL) & ~O_NONBLOCK);
        CloseFromBut(socketNumber + 1, errorFd);
        for (int fd = 3; fd < socketNumber; ++fd) close(fd);
        ExecChild(args, dir, errorFd);
    }
    close(devNull);
    if (pid < 0) {
        close(errorPipe[0]);
        close(errorPipe[1]);
        out.failure = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (!ChildStarted(pid, errorPipe, argv, dir, out)) return false;
    out.pid = pid;
    return true;
}

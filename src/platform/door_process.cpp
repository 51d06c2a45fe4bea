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

#include <climits>
#include <cstdlib>

namespace {
// The argument vector for exec, built before the fork: nothing is allocated in the child.
std::vector<char*> ArgPointers(const std::vector<std::string>& argv) {
    std::vector<char*> p;
    for (const std::string& a : argv) p.push_back(const_cast<char*>(a.c_str()));
    p.push_back(nullptr);
    return p;
}

void CloseFrom(int first) {
    // Every descriptor from first up; close_range where the kernel has it.
    if (close_range(static_cast<unsigned>(first), UINT_MAX, 0) == 0) return;
    for (int fd = first; fd < 65536; ++fd) close(fd);
}

[[noreturn]] void ExecChild(std::vector<char*>& args, const std::string& dir) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    execv(args[0], args.data());
    _exit(127);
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
    auto args = ArgPointers(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(in[0], 0);
        dup2(outPipe[1], 1);
        CloseFrom(3);
        ExecChild(args, dir);
    }
    close(in[0]);
    close(outPipe[1]);
    if (pid < 0) {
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
    auto args = ArgPointers(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(devNull, 0);
        dup2(devNull, 1);
        if (socketFd == socketNumber) {
            fcntl(socketFd, F_SETFD, 0);
        } else {
            dup2(socketFd, socketNumber);
        }
        // The door reads and writes its socket with ordinary blocking calls.
        fcntl(socketNumber, F_SETFL, fcntl(socketNumber, F_GETFL) & ~O_NONBLOCK);
        CloseFrom(socketNumber + 1);
        for (int fd = 3; fd < socketNumber; ++fd) close(fd);
        ExecChild(args, dir);
    }
    close(devNull);
    if (pid < 0) return false;
    out.pid = pid;
    return true;
}

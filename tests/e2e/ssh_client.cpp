// The piped child program of the SSH end-to-end tests.
#include "e2e/ssh_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "support/e2e.h"

using Clock = std::chrono::steady_clock;

// Closing the pipes comes first, then a child that hasn't been waited for is killed and reaped so
// no zombie stays behind. Finish sets pid to -1 once it has reaped the child, so a reused process
// number is never signalled.
ChildProgram::~ChildProgram() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// True means only that the fork worked. A program that can't be run shows up later, as exit code
// 127 from Finish.
bool ChildProgram::Start(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return false;
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        dup2(fromChild[1], 2);
        // The originals must go after the copies are made. If the child kept the writing end of
        // its own stdin, it would never see the end of its input.
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        setsid();  // no controlling terminal: ssh and sshpass read only their pipes
        for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit leaves without running the exit handlers copied from the test process.
        _exit(127);
    }
    // The parent drops the child's two ends. While it held fromChild[1] open, a read would never
    // report the end of the output.
    close(toChild[0]);
    close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
    fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
    // Writing to a child that has gone then fails with an error that Send reports, instead of
    // ending the test process.
    signal(SIGPIPE, SIG_IGN);
    return pid > 0;
}

bool ChildProgram::WaitFor(const std::string& text, int timeoutMs, size_t from) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The text is looked for as sent, then with escape sequences removed, so colours in the middle
    // of a phrase don't hide it. The min is needed because substr throws when from lies past the
    // end.
    auto found = [&] {
        return seen.find(text, from) != std::string::npos ||
               VisibleText(seen.substr(std::min(from, seen.size()))).find(text) !=
                   std::string::npos;
    };
    for (;;) {
        if (found()) return true;
        const int64_t left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || out < 0) return false;
        pollfd p{out, POLLIN, 0};
        // A time-out or an interrupted poll goes round again, and the check of the time left
        // decides whether to stop.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[65536];
        ssize_t n = read(out, buf, sizeof buf);
        if (n > 0) {
            seen.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            close(out);
            out = -1;
            // The text may have been in the last bytes. With out at -1, later calls only search
            // what was kept.
            return found();
        }
    }
}

bool ChildProgram::Send(const std::string& bytes) {
    size_t done = 0;
    while (in >= 0 && done < bytes.size()) {
        // A pipe may take just part of the bytes, so the loop goes on from where the last write
        // stopped.
        ssize_t n = write(in, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return done == bytes.size();
}

int ChildProgram::Finish(int timeoutMs) {
    if (in >= 0) close(in);
    in = -1;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (pid > 0) {
        // A child blocked on a full pipe couldn't exit, so each round reads for up to 50 ms before
        // asking whether it has ended.
        WaitFor("\x01\x02never", 50, seen.size());  // keeps the pipe drained
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            pid = -1;
            break;
        }
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            pid = -1;
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed after the time-out gives 128 + 9 = 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::vector<std::string> SshArgs(const std::string& folder, int port, const std::string& user,
                                 const std::vector<std::string>& extra) {
    // -tt must stay at index 3, as one test removes it by position. ssh keeps the first value it
    // gets for an option, so extra can add options but not override the ones set here.
    std::vector<std::string> args = {"ssh",       "-F",
                                     "/dev/null", "-tt",
                                     "-p",        std::to_string(port),
                                     "-o",        "StrictHostKeyChecking=accept-new",
                                     "-o",        "UserKnownHostsFile=" + folder + "/known_hosts",
                                     "-o",        "ConnectTimeout=5"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(user + "@127.0.0.1");
    return args;
}

// SSH benchmark, run by hand: the board's SSH server beside OpenSSH's sshd, both on free
// ports in a temporary folder, both reached with OpenSSH's ssh and ed25519 keys.
//  1. 32 callers log on with keys at once: from starting ssh to the first byte of the
//     after-login screen ("Hello, "), p50 and p99; sshd: from starting "ssh ... echo" to its
//     output, 32 at once.
//  2. A 3 MB ASCII screens/login.ans: from starting ssh to its last byte; sshd: "cat" of the
//     same file over ssh.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/database.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "support/e2e.h"
#include "wiring/wiring.h"

namespace {

constexpr int kCallers = 32;
constexpr size_t kBigScreen = 3 * 1024 * 1024;
const char* const kEndMark = "END-OF-THE-BIG-SCREEN";

using Clock = std::chrono::steady_clock;

// One ssh child and what it has printed. The value -1 means not started (pid), no open pipe (out)
// or text not seen yet (ms); WaitAll depends on all three.
struct Run {
    pid_t pid = -1;
    int out = -1;
    std::string seen;
    // How much of seen has already been searched, so that a long output isn't scanned from its
    // start after each read.
    size_t searched = 0;
    Clock::time_point start;
    double ms = -1;
};

// Starts argv with its output going to a pipe that WaitAll reads. If the pipe can't be made, the
// run keeps its -1 values and WaitAll passes over it.
void Spawn(Run& run, const std::vector<std::string>& argv) {
    int fromChild[2];
    if (pipe(fromChild) != 0) return;
    // Taken before the fork, so the time includes starting the ssh program itself.
    run.start = Clock::now();
    run.pid = fork();
    if (run.pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(fromChild[1], 1);
        // Error messages go into the same pipe and so end up in seen.
        dup2(fromChild[1], 2);
        close(fromChild[0]);
        // A new session has no controlling terminal, so ssh can't stop to ask a question on the
        // one the benchmark was started from.
        setsid();
        setenv("TERM", "xterm", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execvp needs a null pointer at the end. The other pointers refer to the strings in argv,
        // which stay alive up to the call.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit leaves out the parent's exit handlers and doesn't
        // flush the stdio buffers copied by the fork a second time.
        _exit(127);
    }
    // While the parent held the writing end open, reading would never report the end of the
    // child's output.
    close(fromChild[1]);
    run.out = fromChild[0];
    fcntl(run.out, F_SETFL, O_NONBLOCK);
}

// Reads every run until each has shown the text (or 60 s pass); each run's time is set.
void WaitAll(std::vector<Run>& runs, const std::string& text) {
    // One deadline for the whole batch, not 60 s for each run.
    const auto end = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Run*> who;
        for (Run& r : runs)
            if (r.ms < 0 && r.out >= 0) {
                // The list is rebuilt on every pass, so runs that have shown the text or closed
                // their pipe drop out. The pointers in who stay valid because runs isn't resized
                // here.
                fds.push_back({r.out, POLLIN, 0});
                who.push_back(&r);
            }
        if (fds.empty() || Clock::now() > end) break;
        // The 100 ms limit brings the loop back to the deadline check even when no child prints
        // anything.
        if (poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            Run& r = *who[i];
            char buf[65536];
            ssize_t n = read(r.out, buf, sizeof buf);
            // The child has ended its output without the text: ms stays -1 and the run counts as
            // failed.
            if (n <= 0) {
                close(r.out);
                r.out = -1;
                continue;
            }
            r.seen.append(buf, static_cast<size_t>(n));
            // Goes back by the length of the text, so that one split over two reads is still
            // found. With "Hello, " (7 characters) and 100 bytes searched, the search starts at
            // 93.
            const size_t from = r.searched > text.size() ? r.searched - text.size() : 0;
            if (r.seen.find(text, from) != std::string::npos)
                r.ms = std::chrono::duration<double, std::milli>(Clock::now() - r.start).count();
            r.searched = r.seen.size();
            if (r.seen.size() > 1024 * 1024) {  // keep only the tail
                r.seen.erase(0, r.seen.size() - 4096);
                // The old offset would point past the end of the shortened string. The 4096 bytes
                // kept are far more than the texts searched for, so a split one still survives the
                // cut.
                r.searched = r.seen.size();
            }
        }
    }
    // Ends every child, including those that succeeded, and reaps it, so that one batch doesn't
    // run on into the next. A vector of runs is therefore spent after one call.
    for (Run& r : runs) {
        if (r.out >= 0) close(r.out);
        if (r.pid > 0) {
            kill(r.pid, SIGTERM);
            waitpid(r.pid, nullptr, 0);
        }
    }
}

// The process's CPU time so far (user + system), in ms.
double CpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last one.
    size_t at = text.rfind(')');
    if (at == std::string::npos) return -1;
    std::vector<std::string> fields;
    size_t pos = at + 2;
    while (pos < text.size()) {
        size_t sp = text.find(' ', pos);
        fields.push_back(text.substr(pos, sp - pos));
        if (sp == std::string::npos) break;
        pos = sp + 1;
    }
    // The list starts at the file's third field, the state, so user and system time, its fields 14
    // and 15, are at 11 and 12. At 100 ticks a second, 25 ticks make 250 ms.
    if (fields.size() < 13) return -1;
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) * 1000.0 /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Picks an existing value, without interpolation: of 32 values p50 is element 16 and p99 element
// 31, of 3 values p50 is element 1. The limit to size - 1 matters for p = 100. An empty list gives
// -1.
double Percentile(std::vector<double> v, int p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * p / 100)];
}

// Builds an ssh command that doesn't depend on the user's own configuration or agent keys and
// can't fall back to a password. The destination comes last, so that callers can append a remote
// command. "-tt" forces a terminal even though standard input is /dev/null.
std::vector<std::string> SshTo(const std::string& dir, int port, const std::string& key,
                               const std::string& user, bool tty) {
    std::vector<std::string> a = {
        "ssh",
        "-F",
        "/dev/null",
        tty ? "-tt" : "-T",
        "-p",
        std::to_string(port),
        "-i",
        key,
        "-o",
        "IdentitiesOnly=yes",
        "-o",
        "PasswordAuthentication=no",
        "-o",
        "StrictHostKeyChecking=no",
        "-o",
        "UserKnownHostsFile=" + dir + "/known_hosts_" + std::to_string(port),
        "-o",
        "LogLevel=ERROR",
        user + "@127.0.0.1"};
    return a;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Formats milliseconds; a run that never showed its text prints as "-1.0 ms".
std::string Us(double ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f ms", ms);
    return buf;
}

}  // namespace

int main() {
    InstallWiring();
    TempFolder dir;
    const std::string d = dir.path;
    const int boardPort = FreeTcpPort(), sshdPort = FreeTcpPort();
    WriteMinimalIni(d, {{"ssh_port", boardPort}},
                    "[security]\r\nmax_connects = 10000\r\nmax_per_address = 0\r\n");
    std::string ini = ReadTextFile(d + "/orvik.ini");
    // The 10 characters replaced are "[system]" with its line end, put back with the extra setting
    // behind them. The section has to be in the file, or replace throws.
    ini.replace(ini.find("[system]\r\n"), 10, "[system]\r\nmax_nodes = 64\r\n");
    std::ofstream(d + "/orvik.ini", std::ios::binary) << ini;

    // Keys and users: the first start makes the schema.
    ServerProcess server = StartServer(d);
    if (!WaitForLogLine(d, "is up:", 10000)) {
        std::fprintf(stderr, "the board didn't start:\n%s\n", CapturedStderr(d).c_str());
        return 1;
    }
    // The server is stopped before this process writes to its database, and the database is closed
    // again before the next start.
    StopServer(server);
    if (!OpenDatabaseAt(d + "/data/orvik.db")) return 1;
    std::string authorized;
    for (int i = 0; i < kCallers; ++i) {
        const std::string key = d + "/key" + std::to_string(i);
        // The empty passphrase lets ssh use the key without asking.
        if (RunProcessAndWait({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}) != 0)
            return 1;
        const std::string line = Trimmed(ReadTextFile(key + ".pub"));
        authorized += line + "\n";
        // The log-ons below use "caller0" in lower case, so they count on handles matching
        // regardless of case.
        const std::string handle = "Caller" + std::to_string(i);
        ExecSql("INSERT INTO users(id, handle, pass, level, created) VALUES(:i, :h, 'x', 50, 0)",
                {{":i", int64_t{i + 2}}, {":h", handle}});
        // A public key line reads type, key, comment; only the middle field is stored. After
        // "ssh-ed25519 " the key starts at position 12 and runs to the next space.
        const size_t a = line.find(' ') + 1;
        ExecSql("INSERT INTO sshkeys(user, key, comment, added) VALUES(:u, :k, '', 0)",
                {{":u", int64_t{i + 2}}, {":k", line.substr(a, line.find(' ', a) - a)}});
    }
    CloseDatabase();
    std::filesystem::create_directories(d + "/screens");

    // sshd: keys only, as the current user, its own host key.
    std::filesystem::create_directories("/run/sshd");
    RunProcessAndWait({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", d + "/sshd_host"});
    std::ofstream(d + "/authorized_keys") << authorized;
    // MaxStartups is raised because sshd by default starts dropping connections when more than a
    // few are waiting to authenticate, and 32 arrive at once. StrictModes is off so that the
    // permissions of the temporary folder don't matter.
    std::ofstream(d + "/sshd_config")
        << "Port " << sshdPort << "\nListenAddress 127.0.0.1\nHostKey " << d
        << "/sshd_host\nAuthorizedKeysFile " << d
        << "/authorized_keys\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
           "UsePAM no\nStrictModes no\nPermitRootLogin prohibit-password\nPidFile none\n"
           "MaxStartups 100\nMaxSessions 100\nLogLevel ERROR\n";
    const pid_t sshd = fork();
    if (sshd == 0) {
        // With -D sshd stays in the foreground, so the pid from fork is the one to stop at the
        // end.
        execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", (d + "/sshd_config").c_str(),
              nullptr);
        _exit(127);
    }
    const std::string me = getenv("USER") ? getenv("USER") : "root";

    server = StartServer(d);
    if (!WaitForLogLine(d, "is up:", 10000)) return 1;
    // No log line is awaited for sshd; this pause is its time to start listening.
    SleepMs(500);

    {
        // One caller alone first, as the floor the 32 are compared with.
        std::vector<Run> one(1), ref(1);
        Spawn(one[0], SshTo(d, boardPort, d + "/key0", "caller0", true));
        WaitAll(one, "Hello, ");
        std::vector<std::string> a = SshTo(d, sshdPort, d + "/key0", me, false);
        a.push_back("echo");
        a.push_back("ready-now");
        Spawn(ref[0], a);
        WaitAll(ref, "ready-now");
        std::printf("log-on, one caller alone: board %s, sshd %s\n", Us(one[0].ms).c_str(),
                    Us(ref[0].ms).c_str());
        SleepMs(500);
    }
    if (const char* wait = getenv("ORVIK_BENCH_WAIT")) {
        // Time to attach a profiler to the board before the 32 log-ons.
        std::printf("board pid %d\n", static_cast<int>(server.pid));
        // Without the flush the pid could sit in the buffer through the whole wait when the output
        // goes to a pipe.
        std::fflush(stdout);
        SleepMs(1000 * std::atoi(wait));
    }
    std::vector<Run> board(kCallers), reference(kCallers);
    for (int i = 0; i < kCallers; ++i)
        Spawn(board[i], SshTo(d, boardPort, d + "/key" + std::to_string(i),
                              "caller" + std::to_string(i), true));
    const double cpuBefore = CpuMs(server.pid);
    WaitAll(board, "Hello, ");
    const double boardCpu = CpuMs(server.pid) - cpuBefore;
    // Started only after WaitAll has ended the board's callers, so the two servers aren't loaded
    // at the same time.
    for (int i = 0; i < kCallers; ++i) {
        std::vector<std::string> a = SshTo(d, sshdPort, d + "/key" + std::to_string(i), me, false);
        a.push_back("echo");
        a.push_back("ready-now");
        Spawn(reference[i], a);
    }
    WaitAll(reference, "ready-now");
    // Leaves out the runs that failed, so the percentiles cover only successful log-ons; the "of
    // 32" counts printed below show how many are missing.
    auto times = [](const std::vector<Run>& runs) {
        std::vector<double> v;
        for (const Run& r : runs)
            if (r.ms >= 0) v.push_back(r.ms);
        return v;
    };
    const auto b = times(board), r = times(reference);
    std::printf("log-on, %d at once (start of ssh to first output)\n", kCallers);
    std::printf("  board: %zu of %d, p50 %s, p99 %s\n", b.size(), kCallers,
                Us(Percentile(b, 50)).c_str(), Us(Percentile(b, 99)).c_str());
    std::printf("  the board's own CPU time for the 32: %s\n", Us(boardCpu).c_str());
    std::printf("  sshd:  %zu of %d, p50 %s, p99 %s\n", r.size(), kCallers,
                Us(Percentile(r, 50)).c_str(), Us(Percentile(r, 99)).c_str());

    {
        // Written only now, so the log-ons timed above didn't have to send it. The block closes
        // the stream, and with it flushes the file, before the first ssh starts.
        std::ofstream screen(d + "/screens/login.ans", std::ios::binary);
        const std::string line(78, 'x');
        // Each line is 78 characters and a line end, 80 bytes; stopping 100 short leaves room for
        // the end mark, and the file comes to 3145703 bytes.
        for (size_t n = 0; n < kBigScreen - 100; n += 80) screen << line << "\r\n";
        screen << kEndMark << "\r\n";
    }
    std::vector<double> boardBig, sshdBig;
    for (int round = 0; round < 3; ++round) {
        std::vector<Run> one(1), ref(1);
        Spawn(one[0], SshTo(d, boardPort, d + "/key0", "caller0", true));
        WaitAll(one, kEndMark);
        boardBig.push_back(one[0].ms);
        std::vector<std::string> a = SshTo(d, sshdPort, d + "/key0", me, false);
        a.push_back("cat");
        a.push_back(d + "/screens/login.ans");
        Spawn(ref[0], a);
        WaitAll(ref, kEndMark);
        sshdBig.push_back(ref[0].ms);
        SleepMs(300);
    }
    std::printf("a 3 MB screen (start of ssh to its last byte), median of 3\n");
    // With three rounds this is the middle one. A failed round counts as -1 and sorts to the
    // front.
    std::printf("  board: %s\n  sshd:  %s\n", Us(Percentile(boardBig, 50)).c_str(),
                Us(Percentile(sshdBig, 50)).c_str());

    StopServer(server);
    kill(sshd, SIGTERM);
    waitpid(sshd, nullptr, 0);
    return 0;
}

// Telnet benchmark, run by hand: starts the built orvik on a free port in a temporary folder,
// connects 64 telnet callers at once, lets each negotiate like an xterm and waits until each
// sits at its first prompt, then types at the prompts and reports the keystroke-to-echo
// latency (p50, p99) and the server's CPU use while the 64 callers sit idle.
//
// A keystroke is a letter at a line prompt, answered by its echo (a backspace follows each one
// so the line never fills up). When the first prompt does not echo typed letters, the
// keystroke is a telnet option request (IAC DO n), answered by the server's refusal
// (IAC WONT n): the same trip through the socket layer, the telnet parser, the node's output
// buffer and the node step, without the line editor.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_ini.h"
#include "bench_stats.h"
#include "support/e2e.h"
#include "support/floods.h"

namespace {

constexpr int kCallers = 64;
constexpr int kKeysPerCaller = 60;
// Idle CPU is measured over this many seconds (telnet_bench SECONDS overrides it).
int kIdleSeconds = 60;

using Clock = std::chrono::steady_clock;

struct Typist {
    int fd = -1;
    std::string in;      // everything received
    size_t mark = 0;     // where the answer to the current keystroke is looked for
    std::string expect;  // the answer awaited; empty when none
    Clock::time_point sentAt;
    Clock::time_point nextAt;  // when the next keystroke goes out
    int keysDone = 0;
    int nextOption = 5;
    bool letterSent = false;  // echo mode: a letter is on the line, a backspace comes next
};

int ConnectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    auto until = Clock::now() + std::chrono::seconds(2);
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (Clock::now() > until) {
            return false;
        } else {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 10);
        }
    }
    return true;
}

// Reads whatever is waiting on every caller, waiting up to ms for the first byte.
void Pump(std::vector<Typist>& callers, int ms) {
    std::vector<pollfd> fds;
    for (auto& c : callers) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), ms) <= 0) return;
    char buf[65536];
    for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        for (;;) {
            ssize_t n = recv(callers[i].fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            callers[i].in.append(buf, static_cast<size_t>(n));
        }
    }
}

// Until every caller has been quiet for quietMs (or the time is up).
bool WaitQuiet(std::vector<Typist>& callers, int quietMs, int maxMs) {
    auto start = Clock::now();
    auto lastChange = Clock::now();
    size_t total = 0;
    for (auto& c : callers) total += c.in.size();
    while (MsSince(start) < maxMs) {
        Pump(callers, 10);
        size_t now = 0;
        for (auto& c : callers) now += c.in.size();
        if (now != total) {
            total = now;
            lastChange = Clock::now();
        } else if (MsSince(lastChange) >= quietMs) {
            return true;
        }
    }
    return false;
}

std::string TelnetCommand(int verb, int option) {
    return std::string{'\xff', static_cast<char>(verb), static_cast<char>(option)};
}

// What an xterm behind a telnet client says: 80 x 24, its type, and a cursor report.
std::string XtermAnswers() {
    std::string a = TelnetCommand(251, 31) + std::string("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9);
    a += TelnetCommand(251, 24) + std::string("\xff\xfa\x18\x00", 4) + "xterm\xff\xf0";
    a += "\x1b[24;80R\x1b[?62;22c";
    return a;
}

int Fail(const std::string& why, ServerProcess& server) {
    std::fprintf(stderr, "telnet_bench: %s\n", why.c_str());
    StopServer(server);
    return 1;
}

}  // namespace

// CPU use of the process over the given seconds, in % of one core, while pump runs.
template <typename F>
double CpuPercentOver(pid_t pid, int seconds, F pump) {
    long long ticks0 = CpuTicks(pid);
    auto start = Clock::now();
    while (MsSince(start) < seconds * 1000.0) pump();
    long long ticks1 = CpuTicks(pid);
    if (ticks0 < 0 || ticks1 < 0) return -1;
    return 100.0 * static_cast<double>(ticks1 - ticks0) / sysconf(_SC_CLK_TCK) /
           (MsSince(start) / 1000.0);
}

int main(int argc, char** argv) {
    if (argc > 1) kIdleSeconds = std::max(1, std::atoi(argv[1]));
    TempFolder dir;
    if (dir.path.empty()) {
        std::fprintf(stderr, "telnet_bench: no temporary folder\n");
        return 1;
    }
    int port = FreeTcpPort();
    WriteSixtyFourNodeIni(dir.path, port);
    ServerProcess server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, " is up: 64 nodes", 15000))
        return Fail("the server did not come up:\n" + ReadTextFile(dir.path + "/data/orvik.log"),
                    server);
    std::printf("orvik %s, pid %d, telnet port %d, %d callers\n", ORVIK_BINARY, server.pid, port,
                kCallers);
    // The reference: the same server with nobody connected.
    const double emptyCpu = CpuPercentOver(server.pid, kIdleSeconds, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });

    // Connect everyone at once, then answer the negotiation and the probes.
    std::vector<Typist> callers(kCallers);
    for (auto& c : callers) {
        c.fd = ConnectTo(port);
        if (c.fd < 0) return Fail("socket failed", server);
    }
    auto connectStart = Clock::now();
    for (auto& c : callers) {
        pollfd p{c.fd, POLLOUT, 0};
        poll(&p, 1, 2000);
        if (!SendAll(c.fd, XtermAnswers())) return Fail("could not send the answers", server);
    }
    // At the first prompt: the welcome is through and the screen has gone quiet.
    const std::string welcomed = " via ";
    for (;;) {
        Pump(callers, 10);
        int ready = 0;
        for (auto& c : callers) ready += c.in.find(welcomed) != std::string::npos;
        if (ready == kCallers) break;
        if (MsSince(connectStart) > 10000)
            return Fail(std::to_string(ready) + " of the callers got the welcome", server);
    }
    WaitQuiet(callers, 300, 5000);
    std::printf("all %d callers at their first prompt after %.0f ms\n", kCallers,
                MsSince(connectStart));

    // Does the prompt echo what is typed?
    bool echo = false;
    {
        Typist& c = callers[0];
        size_t before = c.in.size();
        SendAll(c.fd, "q");
        auto t = Clock::now();
        while (MsSince(t) < 300) Pump(callers, 10);
        std::string answer = c.in.substr(before);
        echo = answer.find('q') != std::string::npos && answer.size() < 40;
        if (echo) {
            SendAll(c.fd, "\b");
        } else {
            // The key did something else (a new screen); let it settle.
            WaitQuiet(callers, 500, 5000);
        }
        WaitQuiet(callers, 200, 3000);
    }
    std::printf("keystroke: %s\n", echo ? "a letter at the prompt, answered by its echo"
                                        : "IAC DO n (the prompt does not echo), answered by "
                                          "IAC WONT n");

    // Type: every caller sends its next key 5..30 ms after the previous answer came back.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> think(5, 30);
    std::vector<double> latencies;
    auto typingStart = Clock::now();
    for (auto& c : callers) c.nextAt = Clock::now() + std::chrono::milliseconds(think(random));
    int finished = 0;
    while (finished < kCallers) {
        if (MsSince(typingStart) > 60000) return Fail("typing took over a minute", server);
        auto now = Clock::now();
        for (auto& c : callers) {
            if (!c.expect.empty() || c.keysDone >= kKeysPerCaller || now < c.nextAt) continue;
            std::string key;
            if (echo) {
                if (c.letterSent) {
                    key = "\b";
                    c.expect = "\b \b";
                } else {
                    key = std::string(1, static_cast<char>('a' + c.keysDone % 26));
                    c.expect = key;
                }
                c.letterSent = !c.letterSent;
            } else {
                key = TelnetCommand(253, c.nextOption);
                c.expect = TelnetCommand(252, c.nextOption);
                ++c.nextOption;
            }
            c.mark = c.in.size();
            c.sentAt = Clock::now();
            if (!SendAll(c.fd, key)) return Fail("a send failed", server);
        }
        Pump(callers, 1);
        for (auto& c : callers) {
            if (c.expect.empty() || c.in.find(c.expect, c.mark) == std::string::npos) continue;
            latencies.push_back(MsSince(c.sentAt));
            c.expect.clear();
            c.nextAt = Clock::now() + std::chrono::milliseconds(think(random));
            if (++c.keysDone == kKeysPerCaller) ++finished;
        }
        for (auto& c : callers)
            if (!c.expect.empty() && MsSince(c.sentAt) > 5000)
                return Fail("a keystroke got no answer in 5 s", server);
    }
    double typingMs = MsSince(typingStart);

    // Idle: everyone connected, nobody typing.
    WaitQuiet(callers, 200, 3000);
    const double cpuPercent = CpuPercentOver(server.pid, kIdleSeconds, [&] { Pump(callers, 100); });
    std::printf("keystrokes: %zu in %.0f ms\n", latencies.size(), typingMs);
    std::printf("keystroke-to-echo latency: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                Percentile(latencies, 50), Percentile(latencies, 99), Percentile(latencies, 100));
    std::printf(
        "idle CPU with %d callers connected: %.2f %% of one core over %d s "
        "(nobody connected: %.2f %%)\n",
        kCallers, cpuPercent, kIdleSeconds, emptyCpu);

    for (auto& c : callers) close(c.fd);
    int code = StopServer(server);
    std::printf("server exit code after SIGTERM: %d\n", code);
    return 0;
}

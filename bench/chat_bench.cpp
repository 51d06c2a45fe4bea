// Teleconference benchmark, run by hand: 64 members log on to a fresh board and enter the
// lobby. Caller 64, the typist, presses a key and times it to its echo, first with nobody
// talking, then while caller 1 says a line to the other 63 before each press. For the talking
// phase it also times each line from its Enter to the last of the 63 copies, and prints the
// server's CPU time a pass of line and key against a key alone (the loop time a line costs).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_ini.h"
#include "bench_stats.h"
#include "support/board_db.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

constexpr int kCallers = 64;
constexpr int kPresses = 300;
using Clock = std::chrono::steady_clock;

// Appends what waits on each socket to its buffer, waiting up to waitMs for the first bytes.
void DrainAll(std::vector<std::unique_ptr<Caller>>& callers, std::vector<std::string>& buffers,
              int waitMs) {
    std::vector<pollfd> fds;
    for (auto& c : callers) fds.push_back({c->client.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), waitMs) <= 0) return;
    char buf[65536];
    for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        ssize_t n;
        while ((n = recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            buffers[i].append(buf, static_cast<size_t>(n));
    }
}

struct Run {
    std::vector<double> echoMs, fanOutMs;
    double cpuMsPerPress = 0;
};

// One phase: kPresses presses of "z" by the typist, each erased again with a backspace; with
// talk, caller 1 says a numbered line (digits only, so no "z" is in it) just before each press.
bool Phase(std::vector<std::unique_ptr<Caller>>& callers, pid_t server, bool talk, Run& run) {
    std::vector<std::string> buffers(callers.size());
    Caller& typist = *callers.back();
    Caller& talker = *callers.front();
    const long long cpuStart = CpuTicks(server);
    for (int press = 0; press < kPresses; ++press) {
        for (auto& b : buffers) b.clear();
        const std::string marker = "1" + std::to_string(100000 + press);
        const auto lineAt = Clock::now();
        if (talk && !talker.client.Send(marker + "\r")) return false;
        const auto keyAt = Clock::now();
        if (!typist.client.Send("z")) return false;
        bool echoed = false;
        std::vector<bool> got(callers.size(), !talk);
        got[0] = true;
        int left = talk ? kCallers - 1 : 0;
        double lastCopy = 0;
        while (!echoed || left > 0) {
            if (MsSince(keyAt) > 5000) {
                std::fprintf(stderr, "press %d: no echo or line after 5 s\n", press);
                return false;
            }
            DrainAll(callers, buffers, 50);
            if (!echoed && buffers.back().find('z') != std::string::npos) {
                run.echoMs.push_back(MsSince(keyAt));
                echoed = true;
            }
            for (size_t i = 1; i < callers.size() && left > 0; ++i) {
                if (got[i] || buffers[i].find(marker) == std::string::npos) continue;
                got[i] = true;
                --left;
                lastCopy = MsSince(lineAt);
            }
        }
        if (talk) run.fanOutMs.push_back(lastCopy);
        // Erase the key again, so that no later redraw of the line shows a "z".
        buffers.back().clear();
        if (!typist.client.Send("\b")) return false;
        const auto eraseAt = Clock::now();
        while (buffers.back().find("\b \b") == std::string::npos) {
            if (MsSince(eraseAt) > 5000) return false;
            DrainAll(callers, buffers, 50);
        }
        usleep(2000);
    }
    const long long cpu = CpuTicks(server) - cpuStart;
    run.cpuMsPerPress = static_cast<double>(cpu) * 1000.0 / sysconf(_SC_CLK_TCK) / kPresses;
    return true;
}

void Report(const char* label, const std::vector<double>& v) {
    std::printf("  %-34s p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  (%zu)\n", label,
                Percentile(v, 50), Percentile(v, 99), Percentile(v, 100), v.size());
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    TempFolder dir;
    if (dir.path.empty()) return 1;
    const int port = FreeTcpPort();
    WriteSixtyFourNodeIni(dir.path, port);
    {
        ServerProcess first = StartServer(dir.path);  // makes the schema
        if (!WaitForLogLine(dir.path, "is up:", 30000)) return 1;
        StopServer(first);
    }
    {
        BoardDb db(dir.path);
        for (int i = 0; i < kCallers; ++i)
            if (!db.User(100 + i, "Talk" + std::to_string(i), 50)) return 1;
    }
    std::filesystem::remove(dir.path + "/data/orvik.log");  // so "is up:" is the new start's
    ServerProcess server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, "is up:", 30000)) return 1;

    std::vector<std::unique_ptr<Caller>> callers;
    const auto joinStart = Clock::now();
    for (int i = 0; i < kCallers; ++i) {
        callers.push_back(std::make_unique<Caller>());
        Caller& c = *callers.back();
        c.name = "Talk" + std::to_string(i);
        if (!c.Connect(port, Probes::kXterm) || !c.LogOn(c.name) ||
            !c.Answer("C", "[#lobby] ", 10000)) {
            std::fprintf(stderr, "%s could not reach the lobby\n", c.name.c_str());
            StopServer(server);
            return 1;
        }
    }
    // The callers' own small sends go out at once, so only the server's side is timed.
    for (auto& c : callers) {
        int one = 1;
        setsockopt(c->client.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    std::printf("%d callers in #lobby after %.1f s; %d presses a phase\n", kCallers,
                MsSince(joinStart) / 1000, kPresses);

    Run quiet, talking;
    if (!Phase(callers, server.pid, false, quiet) || !Phase(callers, server.pid, true, talking)) {
        StopServer(server);
        return 1;
    }
    std::printf("nobody talking:\n");
    Report("typist's key to echo", quiet.echoMs);
    std::printf("  server CPU a press: %.3f ms\n", quiet.cpuMsPerPress);
    std::printf("a line to the 63 others before each press:\n");
    Report("typist's key to echo", talking.echoMs);
    Report("line's Enter to its 63rd copy", talking.fanOutMs);
    std::printf("  server CPU a line and press: %.3f ms (a line's share: %.3f ms)\n",
                talking.cpuMsPerPress, talking.cpuMsPerPress - quiet.cpuMsPerPress);
    StopServer(server);
    return 0;
}

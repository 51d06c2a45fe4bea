// Real-time games benchmark, run by hand (Release): eight telnet callers ride Zazi Rarirav and
// four play Daruvived at once, each pressing a random game key five times a second, while a
// thirteenth types at the games menu's line prompt. Against a reference in the same run (one
// rider with a computer rider, one solo well) it prints: the interval between steps as the
// riders receive them; the bytes each player receives a second against drawing the whole
// arena or game screen at every update; the server's CPU against the twelve idle at the main
// menu; and the typist's keystroke-to-echo against the same with the games idle.
// Usage: realtime_bench [seconds a phase, default 60]
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_ini.h"
#include "bench_keys.h"
#include "bench_stats.h"
#include "support/board_db.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

const char* const kGridKeys[] = {"\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "w", "a",
                                 "s",      "d",      "8",      "2",      "4", "6"};
const char* const kBrickKeys[] = {"\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "a", "d", "w",
                                  "x",      "z",      "s",      "2",      "4", "6", " "};
const std::string kBlock = "\xe2\x96\x88";

struct Player {
    Caller* caller = nullptr;
    bool grid = true;
    bool inPlay = false;         // between the go word and the end line
    std::string tail;            // the last bytes seen, for texts split across reads
    double lastUpdateMs = -1e9;  // arrival of the last update burst
    std::vector<double> stepGaps;
    long long bytes = 0, updates = 0;
    long long fullDraw = 0;  // bytes of the first whole screen
    bool inFullDraw = false;
    double nextKeyMs = 0;
};

double Now(BenchClock::time_point start) {
    return MsSince(start);
}

// One period of play: random keys five times a second per player, the typist timing "z" to
// its echo and erasing it, until the time is up. Returns false when something stalled.
bool Play(std::vector<Player>& players, Caller* typist, int seconds, std::vector<double>& echo,
          std::mt19937& rng) {
    const BenchClock::time_point start = BenchClock::now();
    for (size_t i = 0; i < players.size(); ++i) players[i].nextKeyMs = 200.0 * i / players.size();
    int typistStage = 0;  // 0 send z, 1 wait z, 2 wait erase
    double sentAt = 0, typistNext = 0;
    std::string typed;
    char buf[65536];
    while (Now(start) < seconds * 1000.0) {
        std::vector<pollfd> fds;
        for (Player& p : players) fds.push_back({p.caller->client.fd, POLLIN, 0});
        if (typist) fds.push_back({typist->client.fd, POLLIN, 0});
        poll(fds.data(), fds.size(), 2);
        const double now = Now(start);
        for (size_t i = 0; i < players.size(); ++i) {
            Player& p = players[i];
            if (fds[i].revents & POLLIN) {
                ssize_t n;
                while ((n = recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
                    const std::string chunk(buf, static_cast<size_t>(n));
                    const std::string seen = p.tail + chunk;
                    p.tail = seen.substr(seen.size() > 64 ? seen.size() - 64 : 0);
                    const bool clear = chunk.find("\x1b[2J") != std::string::npos;
                    if (clear && p.fullDraw == 0 &&
                        (chunk.find("ZAZI") != std::string::npos ||
                         chunk.find("DARUVIVED") != std::string::npos))
                        p.inFullDraw = true;
                    if (p.inFullDraw) p.fullDraw += n;
                    if (seen.find(p.grid ? "GO!" : "Go!") != std::string::npos) p.inPlay = true;
                    if (p.inPlay) {
                        p.bytes += n;
                        if (now - p.lastUpdateMs > 20) {
                            ++p.updates;
                            // Every gap within a round counts, however long (the first
                            // is from the go word to the first step).
                            if (p.grid && p.lastUpdateMs >= 0 &&
                                chunk.find(kBlock) != std::string::npos)
                                p.stepGaps.push_back(now - p.lastUpdateMs);
                            p.lastUpdateMs = now;
                        }
                    }
                    for (const char* end : {"wins round", "Nobody's left", "Game over",
                                            "last one standing", "out at once"}) {
                        if (seen.find(end) == std::string::npos) continue;
                        p.inPlay = false;
                        p.tail.clear();
                        p.lastUpdateMs = -1e9;
                    }
                }
            }
            if (p.inFullDraw && now - p.lastUpdateMs > 50 && p.fullDraw > 0 &&
                (fds[i].revents & POLLIN) == 0)
                p.inFullDraw = false;
            if (now >= p.nextKeyMs) {
                p.nextKeyMs += 200;
                const char* key = p.grid ? kGridKeys[rng() % std::size(kGridKeys)]
                                         : kBrickKeys[rng() % std::size(kBrickKeys)];
                if (!p.caller->client.Send(key)) return false;
            }
        }
        if (!typist) continue;
        if (fds.back().revents & POLLIN) {
            ssize_t n;
            while ((n = recv(fds.back().fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
                typed.append(buf, static_cast<size_t>(n));
        }
        if (typistStage == 0 && now >= typistNext) {
            typed.clear();
            sentAt = now;
            if (!typist->client.Send("z")) return false;
            typistStage = 1;
        } else if (typistStage == 1 && typed.find('z') != std::string::npos) {
            echo.push_back(now - sentAt);
            typed.clear();
            if (!typist->client.Send("\b")) return false;
            typistStage = 2;
        } else if (typistStage == 2 && typed.find("\b \b") != std::string::npos) {
            typistStage = 0;
            typistNext = now + 50;
        }
        if (typistStage != 0 && now - sentAt > 5000) {
            std::fprintf(stderr, "the typist's echo never came\n");
            return false;
        }
    }
    return true;
}

void Report(const char* label, const std::vector<double>& v) {
    std::printf("  %-40s p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  (%zu)\n", label,
                Percentile(v, 50), Percentile(v, 99), Percentile(v, 100), v.size());
}

// Bytes received a second per player in play, and that against the whole screen drawn at
// every update the player received.
void ReportBytes(const char* label, const std::vector<Player>& players, int seconds) {
    long long bytes = 0, full = 0;
    for (const Player& p : players) {
        bytes += p.bytes;
        full += p.fullDraw * p.updates;
    }
    std::printf("  %-40s %8.0f B/s a caller; whole screen at every update %10.0f B/s: %.3f\n",
                label, static_cast<double>(bytes) / players.size() / seconds,
                static_cast<double>(full) / players.size() / seconds,
                full ? static_cast<double>(bytes) / static_cast<double>(full) : 0.0);
}

std::vector<double> Gaps(const std::vector<Player>& players) {
    std::vector<double> all;
    for (const Player& p : players)
        if (p.grid) all.insert(all.end(), p.stepGaps.begin(), p.stepGaps.end());
    return all;
}

double CpuMs(pid_t pid, long long ticks) {
    (void)pid;
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    std::mt19937 rng(12345);
    TempFolder dir;
    if (dir.path.empty()) return 1;
    const int port = FreeTcpPort();
    WriteSixtyFourNodeIni(dir.path, port);
    {
        ServerProcess first = StartServer(dir.path);
        if (!WaitForLogLine(dir.path, "is up:", 30000)) return 1;
        StopServer(first);
    }
    {
        BoardDb db(dir.path);
        for (int i = 0; i < 13; ++i)
            if (!db.User(100 + i, "Play" + std::to_string(i), 50)) return 1;
    }
    std::filesystem::remove(dir.path + "/data/orvik.log");
    ServerProcess server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, "is up:", 30000)) return 1;

    std::vector<std::unique_ptr<Caller>> callers;
    for (int i = 0; i < 13; ++i) {
        callers.push_back(std::make_unique<Caller>());
        Caller& c = *callers.back();
        c.name = "Play" + std::to_string(i);
        if (!c.Connect(port, Probes::kXterm) || !c.LogOn(c.name)) {
            std::fprintf(stderr, "%s could not log on\n", c.name.c_str());
            StopServer(server);
            return 1;
        }
    }
    Caller* typist = callers.back().get();
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        StopServer(server);
        return 1;
    };
    if (!typist->Answer("D", "Which one?")) return fail("the typist never reached the games menu");
    std::printf("13 callers on; %d s a phase\n", seconds);

    // Idle: the twelve at the main menu.
    std::vector<double> idleEcho, refEcho, loadEcho;
    std::vector<Player> none;
    long long cpu0 = CpuTicks(server.pid);
    if (!Play(none, typist, seconds, idleEcho, rng)) return fail("idle phase stalled");
    const double idleCpu = CpuMs(server.pid, CpuTicks(server.pid) - cpu0);

    // Reference: one rider with a computer rider, one solo well.
    auto enter = [&](Caller& c, const char* letter, const char* prompt) {
        return c.Answer("D", "Which one?") && c.Answer(std::string(letter) + "\r", prompt);
    };
    if (!enter(*callers[0], "R", "uit ") || !callers[0]->Answer("B", "(computer)"))
        return fail("the reference rider never sat down");
    if (!enter(*callers[8], "B", "uit ")) return fail("the reference player never sat down");
    std::vector<Player> ref(2);
    ref[0].caller = callers[0].get();
    ref[1].caller = callers[8].get();
    ref[1].grid = false;
    callers[0]->Type("S");
    callers[8]->Type("S");
    if (!Play(ref, typist, seconds, refEcho, rng)) return fail("reference phase stalled");
    // The reference rider leaves, so the computer rider goes and all eight seats are free.
    callers[0]->Type("Q");
    usleep(300000);
    callers[0]->Drop();
    if (!callers[0]->Answer("R\r", "uit ")) return fail("rider 0 never came back");

    std::vector<Player> load;
    for (int i = 0; i < 12; ++i) {
        Caller& c = *callers[static_cast<size_t>(i)];
        if (i != 0 && i != 8 && !enter(c, i < 8 ? "R" : "B", "uit "))
            return fail("a player never sat down");
        Player p;
        p.caller = &c;
        p.grid = i < 8;
        load.push_back(p);
    }
    cpu0 = CpuTicks(server.pid);
    if (!Play(load, typist, seconds, loadEcho, rng)) return fail("load phase stalled");
    const double loadCpu = CpuMs(server.pid, CpuTicks(server.pid) - cpu0);

    std::printf("step interval as the riders receive it (110 ms on the board):\n");
    Report("one rider and a computer rider", Gaps(ref));
    Report("eight riders, keys 5/s each", Gaps(load));
    std::printf("bytes a player receives in play:\n");
    ReportBytes("reference rider", {ref[0]}, seconds);
    ReportBytes("reference solo well", {ref[1]}, seconds);
    ReportBytes("eight riders", std::vector<Player>(load.begin(), load.begin() + 8), seconds);
    ReportBytes("four wells", std::vector<Player>(load.begin() + 8, load.end()), seconds);
    std::printf("server CPU over %d s:\n", seconds);
    std::printf("  twelve idle at the main menu: %8.1f ms (%.2f %% of a core)\n", idleCpu,
                idleCpu / (seconds * 10.0));
    std::printf("  twelve playing:               %8.1f ms (%.2f %% of a core)\n", loadCpu,
                loadCpu / (seconds * 10.0));
    std::printf("the typist's key to echo at the games menu's line prompt:\n");
    Report("games idle", idleEcho);
    Report("reference games running", refEcho);
    Report("twelve playing", loadEcho);
    StopServer(server);
    return 0;
}

// Bystander echo while one caller works the message base, run by hand: the built orvik on a
// copy of a large board (a database seeded by message_bench --db), 64 telnet callers, and a
// bystander typing at the log-on prompt (a letter, then a backspace, each timed to its echo)
// while one member, far behind on reading, does one thing over and over: nothing (the idle
// reference), new scans, opening the area list, posting with the line editor (from the main
// menu, then again and again from the area's menu), paging through an area's subject list. Prints
// p50, p99 and the maximum of the bystander's echo in each phase, and how often the member's action
// went round.
//
//   message_load_bench --db PATH [--keys N] [--phases LIST]
//
// LIST picks phases by number (0 the idle reference, 1 new scans, 2 the area list, 3 posts, 4 the
// subject list, 5 posts from the area menu), e.g. "0,5,0,4": each runs in the order given, so a
// round of the idle reference can sit beside each phase it is compared with.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_ini.h"
#include "bench_keys.h"
#include "support/board_db.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

using Clock = BenchClock;
constexpr int kCallers = 64;  // the bystander, the member and 62 who only connect

// The nearest rank from above of a fraction p (0..1), as the figures of this bench were taken.
double RankOf(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t at = static_cast<size_t>(p * static_cast<double>(v.size()) + 0.999999);
    return v[std::min(v.size() - 1, at > 0 ? at - 1 : 0)];
}

// The member's actions, each from the main menu back to it.
bool NewScan(Caller& m) {
    return m.Answer("N", "uit ") && m.Answer("Q", "Main ");
}
bool AreaList(Caller& m) {
    return m.Answer("M", "Area number, N new scan, Q quit: ") && m.Answer("Q\r", "Main ");
}
bool Post(Caller& m) {
    return m.StartPost(2) && m.Answer("Under load\r", " 1: ") &&
           m.Answer("One line while others type.\r", " 2: ") && m.Answer("/S\r", "Posted in ") &&
           m.Answer(" ", "[P] Post a message") &&
           m.Answer("Q", "Area number, N new scan, Q quit: ") && m.Answer("Q\r", "Main ");
}

// Posts one after another from area 2's menu, as a member posting in a loop does; the member
// enters the area on the first round and stays there until the phase ends.
bool inArea = false;
bool PostInPlace(Caller& m) {
    if (!inArea) {
        if (!m.Answer("M", "Area number, N new scan, Q quit: ") ||
            !m.Answer("2\r", "[P] Post a message"))
            return false;
        inArea = true;
    }
    return m.Answer("P", "To (Enter for All): ") && m.Answer("\r", "Subject: ") &&
           m.Answer("Under load\r", " 1: ") && m.Answer("One line while others type.\r", " 2: ") &&
           m.Answer("/S\r", "Posted in ") && m.Answer(" ", "[P] Post a message");
}

// The subject list of area 2 (a twentieth of the board), paged through twenty screens.
bool SubjectList(Caller& m) {
    if (!m.Answer("M", "Area number, N new scan, Q quit: ") ||
        !m.Answer("2\r", "[P] Post a message") || !m.Answer("L", "] more"))
        return false;
    for (int k = 0; k < 20; ++k)
        if (!m.Answer(" ", "] more")) return false;
    return m.Answer("Q", "[P] Post a message") &&
           m.Answer("Q", "Area number, N new scan, Q quit: ") && m.Answer("Q\r", "Main ");
}

// Back from area 2's menu to the main menu, where every phase starts.
bool LeaveArea(Caller& m) {
    if (!inArea) return true;
    inArea = false;
    return m.Answer("Q", "Area number, N new scan, Q quit: ") && m.Answer("Q\r", "Main ");
}

struct Phase {
    const char* name;
    std::function<bool(Caller&)> action;  // empty: the member rests
};

}  // namespace

int main(int argc, char** argv) {
    std::string source;
    int keys = 300;
    std::string picked = "0,1,2,3,4,5";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--db" && i + 1 < argc)
            source = argv[++i];
        else if (arg == "--keys" && i + 1 < argc)
            keys = std::max(std::atoi(argv[++i]), 10);
        else if (arg == "--phases" && i + 1 < argc)
            picked = argv[++i];
        else {
            source.clear();
            break;
        }
    }
    if (source.empty() || !std::filesystem::exists(source)) {
        std::fprintf(stderr,
                     "usage: message_load_bench --db PATH [--keys N] [--phases 0,1,2,3,4,5]\n"
                     "  PATH: a board seeded by message_bench --db\n");
        return 2;
    }

    TempFolder dir;
    const int port = FreeTcpPort();
    WriteSixtyFourNodeIni(dir.path, port);
    std::filesystem::create_directories(dir.path + "/data");
    std::filesystem::copy_file(source, dir.path + "/data/orvik.db");
    {
        // The member: a new account, so every one of the board's messages is unread.
        BoardDb db(dir.path);
        if (!db.User(900001, "Loader", 50)) return 1;
    }
    ServerProcess server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, "is up:", 60000)) {
        std::fprintf(stderr, "the server did not come up:\n%s\n", CapturedStderr(dir.path).c_str());
        StopServer(server);
        return 1;
    }

    std::vector<std::unique_ptr<Caller>> idle;
    for (int i = 0; i < kCallers - 2; ++i) {
        idle.push_back(std::make_unique<Caller>());
        idle.back()->name = "idle" + std::to_string(i);
        if (!idle.back()->Connect(port, Probes::kXterm)) return 1;
    }
    Caller bystander;
    bystander.name = "bystander";
    Caller member;
    member.name = "Loader";
    if (!bystander.Connect(port, Probes::kXterm) || !member.Connect(port, Probes::kXtermPlain) ||
        !member.LogOn("Loader")) {
        StopServer(server);
        return 1;
    }
    std::printf("%d callers on a copy of %s; %d keystrokes a phase; server pid %d\n\n", kCallers,
                source.c_str(), 2 * keys, static_cast<int>(server.pid));
    std::fflush(stdout);

    const Phase phases[] = {
        {"idle board (reference)", nullptr},
        {"while the member runs new scans", NewScan},
        {"while the member opens the area list", AreaList},
        {"while the member posts", Post},
        {"while the member pages the subject list", SubjectList},
        {"while the member posts from the area menu", PostInPlace},
    };
    std::vector<const Phase*> order;
    for (size_t at = 0; at < picked.size();) {
        const size_t comma = std::min(picked.find(',', at), picked.size());
        const int n = std::atoi(picked.substr(at, comma - at).c_str());
        if (n < 0 || n >= static_cast<int>(std::size(phases))) {
            std::fprintf(stderr, "no phase %d\n", n);
            StopServer(server);
            return 2;
        }
        order.push_back(&phases[n]);
        at = comma + 1;
    }
    std::mt19937 rng(7);
    bool ok = true;
    for (const Phase* each : order) {
        const Phase& phase = *each;
        std::atomic<bool> stop{false};
        std::atomic<int> rounds{0};
        std::atomic<bool> failed{false};
        std::thread load([&] {
            while (phase.action && !stop) {
                if (!phase.action(member)) {
                    failed = true;
                    return;
                }
                ++rounds;
            }
        });
        usleep(300000);
        std::vector<double> ms;
        const Clock::time_point start = Clock::now();
        for (int k = 0; k < keys && ok; ++k) {
            ok = Keystroke(bystander, "a", "a", ms) && Keystroke(bystander, "\b", "\b \b", ms);
            usleep(5000 + rng() % 25000);
        }
        const double seconds = MsSince(start) / 1000;
        stop = true;
        load.join();
        if (!failed && !LeaveArea(member)) failed = true;
        if (!ok || failed) {
            std::fprintf(stderr, "%s: %s failed\n", phase.name,
                         ok ? "the member" : "the bystander");
            ok = false;
            break;
        }
        std::printf("%-40s echo p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms", phase.name,
                    RankOf(ms, 0.50), RankOf(ms, 0.99), RankOf(ms, 1.0));
        if (phase.action)
            std::printf("  (%d rounds, %.1f a second)", rounds.load(), rounds / seconds);
        std::printf("\n");
        std::fflush(stdout);
    }
    StopServer(server);
    return ok ? 0 : 1;
}

// Adventure commands under load, run by hand: the built orvik with two generated adventures of
// about 2,000 lines each. A member walks to and fro in one of them (its file stays cached),
// then two members do the same in the two adventures turn about (each command takes its
// adventure back from the ones kept aside); a third caller types at the log-on prompt (a letter,
// then a backspace, each timed to its echo), first with nobody playing as the reference. Prints
// each command's time from the send to the next prompt and the typist's echo, p50, p99 and the
// maximum.
//
//   adventure_bench [--commands N]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_ini.h"
#include "bench_keys.h"
#include "bench_spawn.h"
#include "bench_stats.h"
#include "support/board_db.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

// A chain of rooms to walk north and south in, items to look at and rules that never fire,
// so that every command goes through the whole rule list: about 2,000 lines.
std::string GeneratedAdventure(const std::string& title) {
    std::string text = "title: " + title + "\nauthor: bench\nstart: room0\nscore: 100\n";
    text += "intro: A long corridor of rooms.\n";
    constexpr int kRooms = 200, kItems = 100, kRules = 150;
    for (int i = 0; i < kRooms; ++i) {
        const std::string n = std::to_string(i);
        text += "\nroom room" + n + "\nname: Room " + n +
                "\ndesc: A plain room of the long corridor, with bare walls and a stone floor."
                "\nexits: north=room" +
                std::to_string((i + 1) % kRooms) + ", south=room" +
                std::to_string((i + kRooms - 1) % kRooms) + "\n";
    }
    for (int i = 0; i < kItems; ++i) {
        const std::string n = std::to_string(i);
        text += "item thing" + n + "\nname: thing " + n + "\nalias: gadget" + n + "\nat: room" +
                std::to_string(i * 2) + "\n";
    }
    for (int i = 0; i < kRules; ++i) {
        const std::string n = std::to_string(i % kItems);
        text += "rule\nmatch: frob {thing" + n + "} | twist gadget" + n + "\nneed: thing" + n +
                "\nsay: It whirrs.\n";
    }
    return text;
}

// One command from the play prompt to the next prompt; false when it never came.
bool Command(Caller& c, const std::string& line, std::vector<double>& ms) {
    const BenchClock::time_point t = BenchClock::now();
    if (!c.Answer(line + "\r", "\r\n> ")) return false;
    ms.push_back(MsSince(t));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int commands =
        NumberArgument(argc, argv, "--commands", 400, 10, "adventure_bench [--commands N]");
    if (commands < 0) return 2;
    TempFolder dir;
    const int port = FreeTcpPort();
    WriteSixtyFourNodeIni(dir.path, port);
    std::filesystem::create_directories(dir.path + "/adventures");
    for (const char* name : {"east", "west"}) {
        const std::string text = GeneratedAdventure(std::string("The ") + name + " corridor");
        std::ofstream(dir.path + "/adventures/" + name + ".adv") << text;
        std::printf("adventures/%s.adv: %ld lines\n", name,
                    static_cast<long>(std::count(text.begin(), text.end(), '\n')));
    }
    ServerProcess server = StartServer(dir.path);
    StopServerAtEnd stopAtEnd{server};
    if (!ServerCameUp(dir.path)) return 1;
    Caller typist, ann, bob;
    typist.name = "typist";
    ann.name = "Ann";
    bob.name = "Bob";
    if (!ann.Connect(port, Probes::kXterm) || !ann.Join("Annie") ||
        !bob.Connect(port, Probes::kXterm) || !bob.Join("Bobby") ||
        !typist.Connect(port, Probes::kXterm))
        return 1;
    // Ann in the east corridor, Bob in the west, both at the play prompt.
    for (auto [caller, number] : {std::pair{&ann, "1"}, {&bob, "2"}}) {
        if (!caller->Answer("D", "Which one? Enter to go back: ") ||
            !caller->Answer("A\r", "Which one? Enter to go back: ") ||
            !caller->Answer(std::string(number) + "\r", "\r\n> ")) {
            std::fprintf(stderr, "%s could not start a game\n", caller->name.c_str());
            return 1;
        }
    }

    std::mt19937 rng(7);
    const auto type = [&](std::vector<double>& ms, const std::atomic<bool>& stop) {
        return TypeUntil(typist, ms, stop, rng);
    };
    bool ok = true;
    {
        std::vector<double> echo;
        std::atomic<bool> stop{false};
        std::thread t([&] { ok = type(echo, stop); });
        usleep(3000000);
        stop = true;
        t.join();
        ReportMs("typist's echo, nobody playing (reference)", echo);
    }
    const char* const kWalk[] = {"n", "s"};
    for (int phase = 0; phase < 2 && ok; ++phase) {
        std::vector<double> echo, ms;
        std::atomic<bool> stop{false};
        std::atomic<bool> typed{true};
        std::thread t([&] { typed = type(echo, stop); });
        for (int i = 0; i < commands && ok; ++i) {
            Caller& c = phase == 1 && i % 2 ? bob : ann;
            ok = Command(c, kWalk[(i / (phase + 1)) % 2], ms);
        }
        stop = true;
        t.join();
        ok = ok && typed;
        ReportMs(phase == 0 ? "one member's command, the file cached"
                            : "two members turn about in two adventures",
                 ms);
        ReportMs("  the typist's echo meanwhile", echo);
    }
    if (!ok) std::fprintf(stderr, "a caller got no answer\n");
    return ok ? 0 : 1;
}

// A typist's echo while corporations are founded and joined, run by hand (Release): the built
// orvik with three members in Zuravirad; one founds a corporation and leaves it (which ends
// it) again and again, another joins the corporation the third founded and leaves it, both at
// once, each password hashed or checked with bcrypt; a further caller types at the log-on
// prompt (a letter, then a backspace, each timed to its echo), first on the idle board as the
// reference. Prints p50, p99 and the maximum of each (aim: p99 within 5 ms of the reference).
//
//   zuravirad_corp_bench [--seconds N]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_ini.h"
#include "bench_keys.h"
#include "bench_spawn.h"
#include "bench_stats.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

constexpr const char* kMenu = "]uit";
constexpr const char* kPassword = "pw123";

// From the main menu to the sector menu, past a new trader's introduction.
bool EnterGame(Caller& c) {
    return c.Answer("D", "Which one? Enter to go back: ") && c.Answer("T\r", "Press a key") &&
           c.Answer(" ", kMenu);
}

bool Found(Caller& c, const std::string& name) {
    return c.Answer("T", "Join one (Enter: back): ") && c.Answer("F\r", "Its name: ") &&
           c.Answer(name + "\r", "A password for those who join (tell them it): ") &&
           c.Answer(std::string(kPassword) + "\r", "is yours.") && c.Answer(" ", kMenu);
}

bool Join(Caller& c, const std::string& name) {
    return c.Answer("T", "Join one (Enter: back): ") &&
           c.Answer("J\r", "Join which corporation? ") && c.Answer(name + "\r", "Its password: ") &&
           c.Answer(std::string(kPassword) + "\r", "Welcome to") && c.Answer(" ", kMenu);
}

bool Leave(Caller& c) {
    return c.Answer("T", "Leave it (Enter: back): ") && c.Answer("L\r", "You leave") &&
           c.Answer(" ", kMenu);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds =
        NumberArgument(argc, argv, "--seconds", 10, 2, "zuravirad_corp_bench [--seconds N]");
    if (seconds < 0) return 2;
    TempFolder dir;
    const int port = FreeTcpPort();
    WriteSixtyFourNodeIni(dir.path, port);
    ServerProcess server = StartServer(dir.path);
    StopServerAtEnd stopAtEnd{server};
    if (!ServerCameUp(dir.path)) return 1;
    Caller founder, joiner, host, typist;
    founder.name = "Founder";
    joiner.name = "Joiner";
    host.name = "Host";
    typist.name = "typist";
    for (Caller* c : {&founder, &joiner, &host}) {
        if (!c->Connect(port, Probes::kXterm) || !c->Join(c->name) || !EnterGame(*c)) {
            std::fprintf(stderr, "%s could not reach the sector menu\n", c->name.c_str());
            return 1;
        }
    }
    if (!Found(host, "Hub") || !typist.Connect(port, Probes::kXterm)) return 1;

    std::mt19937 rng(7);
    bool ok = true;
    int founded = 0, joined = 0;
    for (int phase = 0; phase < 2 && ok; ++phase) {
        std::vector<double> echo;
        std::atomic<bool> stop{false};
        bool typed = true;
        std::thread typing([&] { typed = TypeUntil(typist, echo, stop, rng); });
        std::thread founding, joining;
        std::atomic<bool> failed{false};
        if (phase == 1) {
            founding = std::thread([&] {
                for (int k = 0; !stop && !failed; ++k, ++founded)
                    if (!Found(founder, "Co " + std::to_string(k)) || !Leave(founder))
                        failed = true;
            });
            joining = std::thread([&] {
                for (; !stop && !failed; ++joined)
                    if (!Join(joiner, "hub") || !Leave(joiner)) failed = true;
            });
        }
        usleep(static_cast<useconds_t>(seconds) * (phase == 0 ? 300000 : 1000000));
        stop = true;
        typing.join();
        if (founding.joinable()) founding.join();
        if (joining.joinable()) joining.join();
        if (!typed) {
            std::fprintf(stderr, "the typist got no echo\n");
            ok = false;
        }
        if (failed) {
            std::fprintf(stderr, "a member's founding or joining got no answer\n");
            ok = false;
        }
        ReportMs(phase == 0 ? "typist's echo, the board idle (reference)"
                            : "typist's echo, founding and joining at once",
                 echo);
    }
    std::printf("  (%d corporations founded and left, %d joins and leaves)\n", founded, joined);
    if (!ok) std::fprintf(stderr, "the bench did not run through\n");
    return ok ? 0 : 1;
}

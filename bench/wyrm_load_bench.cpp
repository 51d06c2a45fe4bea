// A typist's echo while Varidada and Kingdoms are played, run by hand (Release): the built
// orvik with 20 members, ten in Varidada's village pressing the keys of a round of forest
// fights, lists, stats, healing and banking, ten in their realms passing months, exploring and
// reading the list, the chronicle and the help, each a key 5 times a second; a further caller
// types at the log-on prompt (a letter, then a backspace, each timed to its echo), first while
// the 20 stand idle as the reference. Prints p50, p99 and the maximum of each (aim: p99 within 5 ms
// of the reference).
//
//   wyrm_load_bench [--seconds N]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
constexpr int kPlayers = 20;
// Every key is an input some Varidada screen takes; none leaves the game.
const char* const kRound[] = {"F", "L", "A", "A", "A", "A", "A",  " ", "L", " ", "S", " ",
                              "H", "A", " ", "N", " ", "B", "\r", "V", " ", "P", "\r"};
// The same for the Kingdoms menu and the pages it opens.
const char* const kRealmRound[] = {"P", " ", "K", " ", "N", " ", "E", " ", "H", " "};
}  // namespace

int main(int argc, char** argv) {
    const int seconds =
        NumberArgument(argc, argv, "--seconds", 10, 2, "wyrm_load_bench [--seconds N]");
    if (seconds < 0) return 2;
    TempFolder dir;
    const int port = FreeTcpPort();
    WriteSixtyFourNodeIni(dir.path, port);
    ServerProcess server = StartServer(dir.path);
    StopServerAtEnd stopAtEnd{server};
    if (!ServerCameUp(dir.path)) return 1;
    std::vector<std::unique_ptr<Caller>> players;
    for (int i = 0; i < kPlayers; ++i) {
        auto c = std::make_unique<Caller>();
        const bool ruler = i % 2 == 1;
        c->name = (ruler ? "Ruler" : "Warrior") + std::to_string(i);
        const bool in = c->Connect(port, Probes::kXterm) && c->Join(c->name) &&
                        c->Answer("D", "Which one? Enter to go back: ") &&
                        (ruler ? c->Answer("K\r", "What is your realm called? ") &&
                                     c->Answer("Realm" + std::to_string(i) + "\r", "uit")
                               : c->Answer("W\r", "Press a key") && c->Answer(" ", "The village"));
        if (!in) {
            std::fprintf(stderr, "%s could not reach the game\n", c->name.c_str());
            return 1;
        }
        players.push_back(std::move(c));
    }
    Caller typist;
    typist.name = "typist";
    if (!typist.Connect(port, Probes::kXterm)) return 1;

    std::mt19937 rng(7);
    // The 20 press a key each every 200 ms, spread over the interval, and read what comes.
    const auto play = [&](const std::atomic<bool>& stop, int64_t& keys) {
        for (size_t step = 0; !stop; ++step) {
            for (size_t i = 0; i < players.size() && !stop; ++i) {
                Caller& c = *players[i];
                c.client.Send(i % 2 == 1 ? kRealmRound[(step + i) % std::size(kRealmRound)]
                                         : kRound[(step + i * 3) % std::size(kRound)]);
                ++keys;
                usleep(200000 / kPlayers);
                c.client.ReadSome(0);
                c.Drop();
            }
        }
    };
    bool ok = true;
    for (int phase = 0; phase < 2 && ok; ++phase) {
        std::vector<double> echo;
        std::atomic<bool> stop{false};
        int64_t keys = 0;
        std::thread typing([&] { ok = TypeUntil(typist, echo, stop, rng); });
        std::thread playing;
        if (phase == 1) playing = std::thread([&] { play(stop, keys); });
        usleep(static_cast<useconds_t>(seconds) * 1000000);
        stop = true;
        typing.join();
        if (playing.joinable()) playing.join();
        ReportMs(phase == 0 ? "typist's echo, 20 idle at their games (ref.)"
                            : "typist's echo, 20 playing at 5 keys a second",
                 echo);
        if (phase == 1)
            std::printf("  (%lld keys played, %.1f a second)\n", static_cast<long long>(keys),
                        static_cast<double>(keys) / seconds);
    }
    // What the play did: forest fights spent, months passed and lines of news.
    std::printf("  the warriors' rows: %s",
                ShellOutput("sqlite3 -cmd '.timeout 5000' " + dir.path +
                            "/data/orvik.db 'SELECT SUM(20 - fights) || \" fights spent, \" || "
                            "(SELECT COUNT(*) FROM wyrm_news) || \" news lines, \" || (SELECT "
                            "SUM(30 - turns) FROM realm_players) || \" months passed\" FROM "
                            "wyrm_players'")
                    .c_str());
    if (!ok) std::fprintf(stderr, "the typist got no echo\n");
    return ok ? 0 : 1;
}

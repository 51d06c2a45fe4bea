// Kingdoms benchmark, run by hand: a board of 10,000 realms in a temporary database, and one
// ruler's answers timed as state 104 takes them: an attack on a realm typed by name (the
// battle, its chronicle line, the defender's mail and both saves) and 50 months passed in one
// M, beside the bare SELECT of one realm_players row by its key; the list of realms (K) is
// timed too. Prints the median, p99 and maximum of each.
//
//   kingdoms_bench [--realms N] [--runs N]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "core/database.h"
#include "core/node.h"
#include "core/node_io.h"
#include "core/random.h"
#include "core/settings.h"
#include "games/kingdoms/kingdoms.h"
#include "wiring/screen_table.h"
#include "wiring/wiring.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reports every byte as sent, so the handlers' output needs no socket and is never left waiting
// for a slow connection.
int64_t Sink(Connection, const uint8_t*, size_t count) {
    return static_cast<int64_t>(count);
}
void NoClose(Connection) {}
void NoLog(std::string_view) {}

// Both counters go back together, so one run's output does not pile up in front of the next.
void Empty(Node& node) {
    node.outLen = node.outSent = 0;
}

// All rows go in under one savepoint, which spares a commit for each realm. The generator's seed
// is fixed, so the same count gives the same realms; user u rules "Realm u".
bool Seed(int64_t realms) {
    SqlSavepoint unit("seed");
    if (!unit.Begun()) return false;
    std::mt19937 rng(11);
    for (int64_t u = 1; u <= realms; ++u) {
        RealmPlayerRow r = NewRealm(u, "ruler" + std::to_string(u), "Realm " + std::to_string(u));
        r.played = 40 + static_cast<int64_t>(rng() % 400);
        r.land = 100 + static_cast<int64_t>(rng() % 900);
        r.soldiers = 100 + static_cast<int64_t>(rng() % 2000);
        r.gold = static_cast<int64_t>(rng() % 100000);
        if (!SaveRealm(r)) return false;
    }
    return unit.Commit();
}

void Report(const char* what, const std::vector<double>& ms) {
    std::printf("%-52s p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  (%zu)\n", what, Percentile(ms, 50),
                Percentile(ms, 99), Percentile(ms, 100), ms.size());
}

// before runs outside the clock, so restoring the ruler costs nothing in the figures; only timed
// is measured, once per run.
std::vector<double> Time(int runs, const std::function<void()>& before,
                         const std::function<void()>& timed) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        before();
        const Clock::time_point t = Clock::now();
        timed();
        ms.push_back(MsSince(t));
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int64_t realms = 10000;
    int runs = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--realms" && i + 1 < argc) {
            // The targets below are drawn with a modulo of realms - 1, which must not be zero; the
            // floor of 10 ensures that.
            realms = std::max<int64_t>(std::atoll(argv[++i]), 10);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(std::atoi(argv[++i]), 10);
        } else {
            std::fprintf(stderr, "usage: kingdoms_bench [--realms N] [--runs N]\n");
            return 2;
        }
    }
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/orvik-kingdomsbench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    ResetBoardSettings();
    NodeLogHook = NoLog;
    if (!OpenDatabaseAt(folder + "/orvik.db")) return 1;
    CreateRealmTables();
    const Clock::time_point seedStart = Clock::now();
    if (!Seed(realms)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    std::printf("%lld realms seeded in %.1f s\n\n", static_cast<long long>(realms),
                MsSince(seedStart) / 1000);

    InitNodeTable();
    SendToConnection = Sink;
    CloseConnectionHook = NoClose;
    Node* made = AllocateNode(kConnTelnet, 100, "127.0.0.1", "telnet");
    if (!made) return 1;
    Node& node = *made;
    // Must be user 1: that is the realm ready restores, and the random targets leave it out.
    node.userId = 1;
    node.handle = "ruler1";
    node.level = 50;
    node.ansi = 1;
    SeedRandom(3);
    std::mt19937 rng(5);

    const auto ref = Time(
        runs, [] {},
        [&] {
            // With 10,000 realms, rng() % 9999 gives 0 to 9998, so the key is 2 to 10,000: always
            // a seeded row and never the ruler's own.
            QueryRow("SELECT * FROM realm_players WHERE user = :u",
                     {{":u", static_cast<int64_t>(2 + rng() % (realms - 1))}});
        });
    Report("bare SELECT of one realm_players row (reference)", ref);

    // The ruler has months and attacks left before each answer, as on a new day.
    const auto ready = [&](int64_t turns) {
        // Loads the whole row and changes only three fields, so the rest of the realm carries over
        // from run to run, while months, attacks and soldiers do not run down.
        RealmPlayerRow r;
        LoadRealm(1, r);
        r.turns = turns;
        r.attacks = 3;
        r.soldiers = 1000;
        SaveRealm(r);
        Empty(node);
    };
    // Puts the node where the prompt would have left it, so that the handler takes its next input
    // as the answer to this question. It is set anew each run, since an answer may move the node
    // on.
    const auto ask = [&](const char* question) {
        node.vars["rlAsk"] = question;
        node.state = kStateKingdomsPrompt;
    };
    const auto attack = Time(
        runs,
        [&] {
            ready(30);
            ask("attack");
        },
        [&] {
            // Drawing the number and building the name fall inside the timed part. The seeded
            // names start with a capital "Realm"; the typed one is in lower case.
            HandleKingdomsPromptInput(node, "realm " + std::to_string(2 + rng() % (realms - 1)));
        });
    Report("AttackRealm: an attack typed by realm name", attack);

    const auto months = Time(
        runs,
        [&] {
            // Grants exactly the 50 months that the answer "50" asks for.
            ready(50);
            ask("months");
        },
        [&] { HandleKingdomsPromptInput(node, "50"); });
    Report("RunRealmMonth: 50 months in one M", months);

    // Only the output is emptied here: the list is shown from the realms as the attacks and months
    // left them.
    const auto list = Time(
        runs, [&] { Empty(node); }, [&] { ShowRealmList(node); });
    Report("the list of realms (K)", list);

    std::printf("\n%lld mails to defenders, %lld chronicle lines\n",
                static_cast<long long>(QueryInt("SELECT COUNT(*) FROM mail")),
                static_cast<long long>(QueryInt("SELECT COUNT(*) FROM realm_news")));
    // The counts above need the open database, and it is closed before its folder is removed.
    CloseDatabase();
    std::filesystem::remove_all(folder);
    return 0;
}

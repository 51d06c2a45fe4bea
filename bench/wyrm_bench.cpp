// Varidada on a board of 10,000 warriors, run by hand (Release), each figure beside the bare
// SELECT of one wyrm_players row by its key, measured in the same run (aim: each under 2 ms):
// - a forest fight turn typed at the fight screen (load, the exchange, save, the header);
// - the warriors list (L in the village);
// - the Hall of Heroes (V) with 200 slayers among 10,000 other score rows;
// and, for what a turn's one save costs alone, the bare UPDATE of one row.
//
//   wyrm_bench [--turns N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "core/database.h"
#include "core/log.h"
#include "core/screen_states.h"
#include "core/settings.h"
#include "games/varidada/varidada.h"
#include "platform/clock.h"
#include "support/node_harness.h"
#include "support/temp_folder.h"
#include "wiring/wiring.h"

namespace {
using Clock = std::chrono::steady_clock;
void Report(const char* what, const std::vector<double>& ms, double reference) {
    std::printf("%-28s median %.3f ms  p99 %.3f ms   (bare SELECT of one row: median %.3f ms)\n",
                what, Percentile(ms, 50), Percentile(ms, 99), reference);
}

void FillBoard() {
    ExecSql("BEGIN");
    for (int64_t u = 1; u <= 10000; ++u)
        ExecSql(
            "INSERT INTO wyrm_players(user, name, level, xp, hp, maxhp, str, def, gold, bank, "
            "weapon, armour, fights, pfights, day, alive, atinn, kills, wins, lastplay, charm, "
            "flirted) VALUES(:u, :n, :l, :x, 50, 50, 30, 20, :g, 0, 2, 2, 20, 3, '2026-01-01', 1, "
            "0, 0, :w, 0, 0, '')",
            {{":u", u},
             {":n", "Warrior " + std::to_string(u)},
             {":l", 1 + u % 12},
             {":x", (u * 7919) % 100000},
             {":g", u % 5000},
             {":w", u % 97 == 0 ? int64_t{1} : int64_t{0}}});
    for (int64_t i = 0; i < 10200; ++i)
        ExecSql("INSERT INTO scores(game, user, name, score, at) VALUES(:g, :u, :n, 1, :a)",
                {{":g", std::string(i < 200 ? "wyrm" : "guess")},
                 {":u", i % 10000 + 1},
                 {":n", "Warrior " + std::to_string(i % 10000 + 1)},
                 {":a", i}});
    ExecSql("COMMIT");
}
}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int turns = 2000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--turns") == 0) turns = std::max(10, std::atoi(argv[i + 1]));
    TempFolder dir;
    ConsoleEcho = false;
    ResetBoardSettings();
    BoardSettings.data_dir = dir.path + "/";
    if (!OpenDatabaseAt(dir.path + "/orvik.db")) return 1;
    FillBoard();
    NodeHarness h;
    Node& node = h.Open(kConnRaw);
    node.userId = 5000;
    node.handle = "Warrior 5000";
    node.ansi = 1;
    node.cols = 80;
    node.vars["wyIn"] = "1";
    const auto drain = [&] {
        h.TakeSent(node.connection);
        node.outLen = 0;
    };

    std::vector<double> bare;
    for (int i = 0; i < turns; ++i) {
        const Clock::time_point t = Clock::now();
        const auto row = QueryRow("SELECT * FROM wyrm_players WHERE user = :u",
                                  {{":u", int64_t{1 + (i * 37) % 10000}}});
        bare.push_back(MsSince(t));
        if (!row) return 1;
    }
    const double reference = Percentile(bare, 50);
    // The write every turn makes, alone: what the database's commit costs on this disk.
    std::vector<double> write;
    for (int i = 0; i < turns / 4; ++i) {
        const Clock::time_point t = Clock::now();
        ExecSql("UPDATE wyrm_players SET hp = :h WHERE user = :u",
                {{":h", int64_t{50 + i % 3}}, {":u", int64_t{1 + (i * 37) % 10000}}});
        write.push_back(MsSince(t));
    }

    // A foe that never falls and never hurts: every key is one whole exchange.
    std::vector<double> fight;
    for (int i = 0; i < turns; ++i) {
        node.vars["wy"] = "fight";
        node.vars["mName"] = "Bog rat";
        node.vars["mHp"] = "100000000";
        node.vars["mAtt"] = "0";
        node.vars["mDef"] = "0";
        node.vars["wyrm"] = "";
        node.vars["pvp"] = "";
        node.state = kStateVaridada;
        node.step = kStepKey;
        const Clock::time_point t = Clock::now();
        h.Input(node, "A");
        fight.push_back(MsSince(t));
        drain();
    }
    const auto screen = [&](const char* key, int times) {
        std::vector<double> ms;
        for (int i = 0; i < times; ++i) {
            node.vars["wy"] = "town";
            node.state = kStateVaridada;
            node.step = kStepKey;
            const Clock::time_point t = Clock::now();
            h.Input(node, key);
            ms.push_back(MsSince(t));
            drain();
        }
        return ms;
    };
    const std::vector<double> list = screen("L", turns / 4);
    const std::vector<double> hall = screen("V", turns / 4);
    std::printf("Varidada, 10,000 warriors (%d turns):\n", turns);
    Report("a bare UPDATE of one row", write, reference);
    Report("a forest fight turn", fight, reference);
    Report("the warriors list", list, reference);
    Report("the Hall of Heroes", hall, reference);
    CloseDatabase();
    return 0;
}

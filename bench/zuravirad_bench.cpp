// Zuravirad, run by hand (Release), each figure beside its reference in the same run:
// - MakeGalaxy, beside the sqlite3 shell inserting the same 120 sector rows in one transaction
//   (aim: under 50 ms); EndSeason with 5,000 traders (aim: under 200 ms);
// - MoveTrader with arrival notices to 30 callers in the sector, and PlotCourse across the
//   galaxy, beside the bare SELECT of one star_sectors row (aim: under 2 ms each);
// - ShowTraderRanks and ShowCorporations with 5,000 traders, beside the bare SELECT of their
//   15 rows (aim: under 20 ms).
//
//   zuravirad_bench [--runs N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_rules.h"
#include "games/zuravirad/zuravirad_screens.h"
#include "platform/process.h"
#include "support/node_harness.h"
#include "support/temp_folder.h"
#include "wiring/wiring.h"

namespace {
using Clock = std::chrono::steady_clock;
template <typename F>
std::vector<double> Times(int runs, F f) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point t = Clock::now();
        f(i);
        v.push_back(MsSince(t));
    }
    return v;
}

void AddTraders(int64_t count) {
    ExecSql("BEGIN");
    for (int64_t i = 0; i < count; ++i) {
        StarPlayerRow t;
        t.user = 1000 + i;
        t.name = "Trader" + std::to_string(i);
        t.sector = 8 + i % 113;
        t.credits = 1000 + (i * 7919) % 100000;
        t.holds = 20;
        t.fighters = 20;
        t.turns = 250;
        t.day = ZuraviradToday();
        t.corp = i % 10 == 0 ? "Corp" + std::to_string(i % 200) : "";
        SaveTrader(t);
    }
    for (int64_t c = 0; c < 200; c += 10)
        ExecSql("INSERT OR IGNORE INTO star_corps(name, pass, founder, made) VALUES(:c, 'x', 0, 0)",
                {{":c", "Corp" + std::to_string(c)}});
    ExecSql("COMMIT");
}
}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int runs = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(3, std::atoi(argv[i + 1]));
    TempFolder dir;
    ConsoleEcho = false;
    ResetBoardSettings();
    BoardSettings.data_dir = dir.path + "/";
    if (!OpenDatabaseAt(dir.path + "/orvik.db")) return 1;
    SetUpZuraviradTables();
    NodeHarness h;

    // The galaxy, beside the sqlite3 shell writing 120 rows like it in one transaction.
    const double galaxy = Median(Times(runs, [](int) { MakeGalaxy(); }));
    {
        std::ofstream sql(dir.path + "/rows.sql");
        sql << "CREATE TABLE s (id INTEGER PRIMARY KEY, warps TEXT, port TEXT, ore INTEGER, org "
               "INTEGER, equ INTEGER, maxore INTEGER, maxorg INTEGER, maxequ INTEGER, planet "
               "TEXT);\nBEGIN;\n";
        for (int i = 1; i <= 120; ++i)
            sql << "INSERT INTO s VALUES(" << i << ", '2,3,4', 'SBS', 1500, 1500, 1000, 3000, "
                << "3000, 2000, '');\n";
        sql << "COMMIT;\n";
    }
    const double shell = Median(Times(std::max(3, runs / 4), [&](int i) {
        const std::string db = dir.path + "/shell" + std::to_string(i) + ".db";
        RunProcessAndWait({"sh", "-c", "sqlite3 \"$0\" < \"$1\"", db, dir.path + "/rows.sql"});
    }));
    std::printf("MakeGalaxy: median %.2f ms; the sqlite3 shell's 120 rows: median %.2f ms\n",
                galaxy, shell);

    const auto bare = [](int i) {
        QueryRow("SELECT * FROM star_sectors WHERE id = :id", {{":id", int64_t{1 + i % 120}}});
    };
    const double bareSelect = Median(Times(runs * 20, bare));
    // One committed write, for what the disk's flush costs here.
    const double bareUpdate = Median(Times(runs, [](int i) {
        ExecSql("UPDATE star_sectors SET ore = :o WHERE id = 1", {{":o", int64_t{i}}});
    }));

    // A move into a sector where 30 callers sit at the sector menu.
    MakeGalaxy();
    ExecSql("DELETE FROM star_raiders");
    const std::vector<int64_t> lanes = SectorLanes(1);
    const int64_t there = lanes.front();
    std::vector<Node*> watchers;
    for (int i = 0; i < 30; ++i) {
        Node& n = h.Open(kConnRaw);
        n.userId = 500 + i;
        n.handle = "Watcher" + std::to_string(i);
        n.state = kStateZuravirad;
        n.step = kStepKey;
        n.vars["stSector"] = std::to_string(there);
        watchers.push_back(&n);
    }
    Node& mover = h.Open(kConnRaw);
    mover.userId = 2;
    mover.handle = "Ann";
    MakeTrader(mover);
    const double move = Median(Times(runs * 5, [&](int i) {
        StarPlayerRow t;
        LoadTrader(2, t);
        t.turns = 250;
        MoveTrader(mover, t, i % 2 == 0 ? there : 1);
        for (Node* n : watchers) n->outLen = n->outSent = 0;
        mover.outLen = mover.outSent = 0;
    }));
    const double plot =
        Median(Times(runs * 5, [](int i) { PlotCourse(1 + i % 120, 120 - i % 120); }));
    std::printf(
        "MoveTrader with 30 notices: median %.3f ms; PlotCourse: median %.3f ms; the bare SELECT "
        "of one star_sectors row: median %.3f ms (one committed UPDATE: %.3f ms)\n",
        move, plot, bareSelect, bareUpdate);

    AddTraders(5000);
    Node& viewer = h.Open(kConnRaw);
    viewer.userId = 1000;  // in a corporation, so its members' line is drawn too
    viewer.handle = "Trader0";
    const double ranks = Median(Times(runs, [&](int) {
        ShowTraderRanks(viewer);
        viewer.outLen = viewer.outSent = 0;
    }));
    const double corps = Median(Times(runs, [&](int) {
        ShowCorporations(viewer);
        viewer.outLen = viewer.outSent = 0;
    }));
    const double fifteen =
        Median(Times(runs, [](int) { QueryRows("SELECT * FROM star_players LIMIT 15"); }));
    std::printf(
        "ShowTraderRanks (5000 traders): median %.2f ms; ShowCorporations: median %.2f ms; the "
        "bare SELECT of 15 rows: median %.3f ms\n",
        ranks, corps, fifteen);

    std::vector<double> seasons;
    for (int i = 0; i < std::max(3, runs / 4); ++i) {
        AddTraders(5000);
        // The traders were made over a season: their rows are in the file, not the log.
        ExecSql("PRAGMA wal_checkpoint(TRUNCATE)");
        const Clock::time_point t = Clock::now();
        EndSeason();
        seasons.push_back(MsSince(t));
    }
    const double season = Median(seasons);
    std::printf("EndSeason with 5000 traders: median %.2f ms\n", season);
    CloseDatabase();
    return 0;
}

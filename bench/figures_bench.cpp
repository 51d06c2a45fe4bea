// The figures pages benchmark, run by hand (Release): /stats and /league fetched with curl from
// a board of 1,000,000 messages, 500,000 calls and the league rows of 50 boards, against the
// 404 page fetched the same way in the same run; then the query plans of the day counts.
//
//   figures_bench [--messages N] [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/log.h"
#include "messages/message_base.h"
#include "platform/clock.h"
#include "support/e2e.h"
#include "web/charts.h"
#include "wiring/wiring.h"

namespace {

// Fills a fresh SQLite file, starts a real server process over it and times curl against that
// server, then stops the server and times the SQL in this process on the same file. The order
// matters: seeding closes its connection before the server starts, and the server is stopped
// before the file is opened again, so the two never work on it together. Page times are medians
// over the rounds, while each query of the list is timed once. Failing to seed or to start ends
// the run with exit code 1.
bool Seed(const std::string& dbPath, int64_t messages, int64_t now) {
    if (!OpenDatabaseAt(dbPath)) return false;
    // Both numbers are pasted into the SQL as text. A message's time is t - ((n - x) * 5184000) /
    // n, where 5184000 is 60 days in seconds: with n = 1000000 the last row gets t itself and row
    // 500000 gets t - 2592000, 30 days back. Multiplying before dividing keeps the integer
    // division from rounding the step between rows down. The calls use 7776000, 90 days, in the
    // same way.
    const std::string n = std::to_string(messages), t = std::to_string(now);
    // Messages over the last 60 days, calls over the last 90, both on the board's clock and
    // both stored in time order, as a board stores them.
    const bool ok = ExecSql(
        "BEGIN;"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
        "INSERT INTO users(handle, pass, level, created, posts, uploads) SELECT 'user' || x, "
        "'x', 50, 0, x % 97, x % 13 FROM c;"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20) "
        "INSERT INTO areas(name, sort) SELECT 'Area ' || x, x FROM c;"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
        n +
        ") INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted) "
        "SELECT 1 + x % 20, 1 + x % 1000, 'user' || (1 + x % 1000), 'All', 'Subject ' || x, "
        "'A body of a few words, number ' || x, " +
        t + " - ((" + n + " - x) * 5184000) / " + n +
        " FROM c;"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500000) "
        "INSERT INTO callers(user, name, node, iface, at) SELECT 1 + x % 1000, 'user' || "
        "(1 + x % 1000), 1 + x % 32, CASE x % 3 WHEN 0 THEN 'telnet' WHEN 1 THEN 'ssh' ELSE "
        "'web' END, " +
        t +
        " - ((500000 - x) * 7776000) / 500000 FROM c;"
        "CREATE TABLE IF NOT EXISTS league (bbs TEXT, addr TEXT, game TEXT, player TEXT, score "
        "INTEGER, at INTEGER);"
        "WITH RECURSIVE b(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM b WHERE x < 50), "
        "g(k) AS (VALUES('zuravirad'), ('kingdoms'), ('varidada'), ('quiz'), ('daruvived'), "
        "('gridrunners'), ('hangman'), ('chess'), ('draughts')), "
        "p(y) AS (SELECT 1 UNION ALL SELECT y + 1 FROM p WHERE y < 10) "
        "INSERT INTO league(bbs, addr, game, player, score, at) SELECT 'Board ' || x, '1:' || x "
        "|| '/1', k, 'Player ' || y, (x * 37 + y * 101) % 5000 + 1, 0 FROM b, g, p;"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
        "INSERT OR IGNORE INTO badges(user, badge, made) SELECT x, 'first-post', 0 FROM c;"
        "COMMIT");
    // Closed after a failure too, so the caller has nothing to clean up in either case.
    CloseDatabase();
    return ok;
}

// The median of the rounds' total times of one path, in ms; -1 when a fetch failed.
double MedianFetchMs(const std::string& base, const std::string& path, int rounds) {
    // A round is one curl process, and the time is curl's own time_total, so starting the shell
    // and curl isn't counted. The status code isn't judged, since the reference page is meant to
    // answer 404; only a failing exit code or too short an output gives -1. The address stands in
    // single quotes for the shell, so a path must not hold one.
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        int code = 0;
        const std::string out = ShellOutput(
            "curl -s -o /dev/null -w '%{http_code} %{time_total}' '" + base + path + "'", &code);
        if (code != 0 || out.size() < 5) return -1;
        // The output looks like "200 0.012345": skipping four characters passes the code and the
        // space, and seconds times 1000 gives 12.345 ms.
        ms.push_back(std::atof(out.c_str() + 4) * 1000);
    }
    std::sort(ms.begin(), ms.end());
    // With 15 rounds this is index 7, the eighth of the sorted times; with an even count it is the
    // upper of the two middle ones, so 2 rounds give the slower.
    return ms[ms.size() / 2];
}

void ShowPlan(const char* what, const std::string& sql) {
    std::string plan;
    // Column 3 of SQLite's plan rows is the readable detail. The statement is only explained, not
    // run, so the bound 0 and 1 are mere fillers for :a and :b.
    for (const SqlRow& row :
         QueryRows("EXPLAIN QUERY PLAN " + sql, {{":a", int64_t{0}}, {":b", int64_t{1}}}))
        plan += row.Text(3) + "; ";
    std::printf("plan of %-14s %s\n", what, plan.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int64_t messages = 1000000;
    int rounds = 15;
    // The loop stops one short of the end because a flag needs a value after it; a flag standing
    // last is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--messages") messages = std::atoll(argv[i + 1]);
        if (std::string(argv[i]) == "--rounds") rounds = std::atoi(argv[i + 1]);
    }
    TempFolder dir;
    if (dir.path.empty()) return 1;
    const int port = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"http_port", port}}, "[league]\necho = OVLEAGUE\nhour = 0\n");
    // The folder must exist before seeding, as SQLite creates a database file but not the folders
    // above it.
    std::filesystem::create_directories(dir.path + "/data");
    const std::string dbPath = dir.path + "/data/orvik.db";
    ConsoleEcho = false;
    const auto t0 = std::chrono::steady_clock::now();
    // Seeded up to the present moment, so the 30-day windows measured further down are full of
    // rows.
    if (!Seed(dbPath, messages, NowSeconds())) {
        std::fprintf(stderr, "figures_bench: seeding failed\n");
        return 1;
    }
    // The 4500 is 50 boards times 9 games times 10 players, as the cross join in the seeding makes
    // them.
    std::printf("seeded %lld messages, 500000 calls, 4500 league rows of 50 boards in %.0f s\n",
                static_cast<long long>(messages),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ServerProcess server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, "is up:", 60000)) {
        std::fprintf(stderr, "figures_bench: the board didn't come up\n");
        return 1;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // The result is dropped; these two fetches only keep first-time costs out of the medians.
    MedianFetchMs(base, "/stats", 2);  // warm the page cache
    const double notFound = MedianFetchMs(base, "/no-such-page", rounds);
    const double stats = MedianFetchMs(base, "/stats", rounds);
    const double league = MedianFetchMs(base, "/league", rounds);
    // Stopped before printing and before the queries, so the server takes no time from the
    // measurements made in this process.
    StopServer(server);
    std::printf("404 page (reference): %8.2f ms median of %d\n", notFound, rounds);
    std::printf("/stats:               %8.2f ms median of %d (aim under 200 ms)\n", stats, rounds);
    std::printf("/league:              %8.2f ms median of %d (aim under 200 ms)\n", league, rounds);
    OpenDatabaseAt(dbPath);
    // The call_hours query adds up whole hours from :h on, then takes away the calls between :h
    // and :from through a negative count, so only the part of the first hour before the window is
    // read from callers.
    const char* const queries[] = {
        "SELECT COUNT(*) FROM users",
        kMessageTotalSql,
        "SELECT COUNT(*) FROM badges",
        "SELECT iface, SUM(n) AS n FROM (SELECT iface, n FROM call_hours WHERE hour >= :h UNION "
        "ALL SELECT COALESCE(iface, ''), -COUNT(*) FROM callers WHERE at >= :h AND at < :from "
        "GROUP BY 1) GROUP BY iface HAVING n > 0 ORDER BY n DESC LIMIT 12",
        "SELECT handle, posts FROM users WHERE posts > 0 ORDER BY posts DESC LIMIT 8",
        "SELECT a.name, SUM(b.n) AS n FROM areas a JOIN area_blocks b ON b.area = a.id WHERE "
        "a.rgroup = '' AND a.readlevel <= 10 GROUP BY a.id HAVING n > 0 ORDER BY n DESC LIMIT 8",
        "SELECT u.handle, COUNT(*) AS n FROM badges b JOIN users u ON u.id = b.user GROUP BY "
        "b.user ORDER BY n DESC LIMIT 8",
        "SELECT badge, COUNT(DISTINCT user) AS n FROM badges GROUP BY badge ORDER BY n DESC LIMIT "
        "10"};
    for (const char* q : queries) {
        const auto t = std::chrono::steady_clock::now();
        // The window starts 30 days ago and :h is that moment rounded down to the hour. If from
        // were 7300, :h would be 7200, and the calls at 7200 to 7299 would be subtracted.
        const int64_t from = NowSeconds() - 30 * 86400;
        // Only the query that names :from gets values bound; the others have no window and run
        // with an empty set.
        QueryRows(q, std::string(q).find(":from") != std::string::npos
                         ? SqlParams{{":h", from - from % 3600}, {":from", from}}
                         : SqlParams{});
        std::printf(
            "%8.2f ms  %.70s\n",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count(),
            q);
    }
    const auto heat = std::chrono::steady_clock::now();
    // Only the time is wanted, so the drawing is thrown away.
    CallsHeatMapSvg();
    std::printf(
        "%8.2f ms  the heat map of calls\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - heat).count());
    const auto days = std::chrono::steady_clock::now();
    // Two statements times 30 days make the 60 counts. The days are UTC days, and the range leaves
    // out its end, so a row at midnight falls in one day only.
    for (const char* q : {"SELECT COUNT(*) FROM callers WHERE at >= :a AND at < :b",
                          "SELECT COUNT(*) FROM messages WHERE posted >= :a AND posted < :b"})
        for (int64_t n = 0; n < 30; ++n) {
            // At 1000000 seconds the remainder is 49600, so today starts at 950400 and ends before
            // 1036800; each n steps one day further back.
            const int64_t start = NowSeconds() - NowSeconds() % 86400 - n * 86400;
            QueryInt(q, {{":a", start}, {":b", start + 86400}});
        }
    std::printf(
        "%8.2f ms  the 60 day counts\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - days).count());
    // The same texts as timed above, so the plans explain those figures.
    ShowPlan("calls a day:", "SELECT COUNT(*) FROM callers WHERE at >= :a AND at < :b");
    ShowPlan("messages a day:", "SELECT COUNT(*) FROM messages WHERE posted >= :a AND posted < :b");
    CloseDatabase();
    return 0;
}

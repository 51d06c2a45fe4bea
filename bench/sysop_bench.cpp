// Sysop-tools benchmark, run by hand: on a board of 1,000,000 messages, 1,000 users and
// 100,000 calls it measures
// - 64 telnet callers' keystroke-to-echo latency (p50, p99) with the console screen on, the
//   server running in a tmux pane, against the same with -noconsole, in one run;
// - DrawConsole's own time with 64 callers on the node table;
// - the main loop's longest stall during the daily backup (BackupDatabase runs inside a pass)
//   against sqlite3's own "VACUUM INTO" of the same file.
//
//   sysop_bench [--messages N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "accounts/console.h"
#include "bench_stats.h"
#include "core/backup.h"
#include "core/database.h"
#include "core/log.h"
#include "core/node.h"
#include "core/settings.h"
#include "platform/process.h"
#include "support/e2e.h"
#include "wiring/screen_table.h"
#include "wiring/wiring.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kCallers = 64;
constexpr int kKeysPerCaller = 40;

// Fills a new database in one transaction, with SQLite generating the rows by recursive queries.
// Messages and calls refer to users 1 to 1000, and messages to areas 1 to 20, so the ids have to
// start at 1. Message 1000, for example, goes to area 1 from user 1.
bool Seed(const std::string& dbPath, int64_t messages) {
    if (!OpenDatabaseAt(dbPath)) return false;
    const std::string n = std::to_string(messages);
    const bool ok = ExecSql(
        "BEGIN;"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
        "INSERT INTO users(handle, pass, level, created) SELECT 'user' || x, 'x', 50, 0 FROM c;"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20) "
        "INSERT INTO areas(name, sort) SELECT 'Area ' || x, x FROM c;"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
        n +
        ") "
        "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted) "
        "SELECT 1 + x % 20, 1 + x % 1000, 'user' || (1 + x % 1000), 'All', 'Subject ' || x, "
        "'A body of a few words, number ' || x, 1700000000 + x FROM c;"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) "
        "INSERT INTO callers(user, name, node, iface, at) SELECT 1 + x % 1000, 'user' || "
        "(1 + x % 1000), 1 + x % 32, 'telnet', 1700000000 + x * 30 FROM c;"
        "COMMIT");
    CloseDatabase();
    return ok;
}

// What a terminal would answer: telnet's window size option with 80 columns and 24 rows, then a
// cursor position report for row 24, column 80. The length 4 is given because the size holds zero
// bytes, which would end a plain literal early.
std::string XtermAnswers() {
    std::string a = "\xff\xfb\x1f\xff\xfa\x1f" + std::string("\x00\x50\x00\x18", 4) + "\xff\xf0";
    return a + "\x1b[24;80R";
}

// 64 callers at the handle prompt; each in turn types a letter and waits for its echo, then
// a backspace and its "\b \b". The latencies in ms; empty when the callers never got there.
std::vector<double> TypeAtPrompts(int port) {
    std::vector<TcpClient> callers(kCallers);
    // All callers connect before any prompt is awaited, so that the full 64 are on together while
    // the keys are timed.
    for (auto& c : callers) {
        if (!c.Connect(port, 3000) || !c.Send(XtermAnswers())) return {};
    }
    for (auto& c : callers)
        if (!c.ReadUntil("Your handle: ", 10000)) return {};
    std::vector<double> ms;
    for (int k = 0; k < kKeysPerCaller; ++k) {
        // Only one key is under way at a time, so each latency is that of a single keystroke with
        // the other callers idle.
        for (auto& c : callers) {
            // Even rounds type a letter and odd ones remove it, so the input is empty again after
            // each pair and never grows towards a length limit.
            const bool letter = k % 2 == 0;
            const std::string key = letter ? std::string(1, static_cast<char>('a' + k % 26)) : "\b";
            // Without this, an echo left from an earlier round could satisfy ReadUntil at once.
            c.received.clear();
            const auto t = Clock::now();
            if (!c.Send(key) || !c.ReadUntil(letter ? key : "\b \b", 3000)) return {};
            ms.push_back(MsSince(t));
        }
    }
    return ms;
}

void Report(const char* what, const std::vector<double>& ms) {
    std::printf("%-28s p50 %.3f ms  p99 %.3f ms  max %.3f ms  (%zu keys)\n", what,
                Percentile(ms, 50), Percentile(ms, 99), Percentile(ms, 100), ms.size());
}

// Runs the server with its console in a detached tmux pane of 120 x 40, types at the prompts, then
// stops it by keys. The socket name holds the pid, which keeps this tmux apart from the user's
// own. The result is empty if the server didn't come up or a caller failed.
std::vector<double> WithConsoleInTmux(const std::string& folder, int port) {
    const std::string socket = "orvik-sysop-bench-" + std::to_string(getpid());
    RunProcessAndWait({"tmux", "-L", socket, "new-session", "-d", "-s", "b", "-x", "120", "-y",
                       "40", "-c", folder, ORVIK_BINARY, "orvik.ini", "-console"});
    std::vector<double> ms;
    if (WaitForLogLine(folder, "is up:", 20000)) ms = TypeAtPrompts(port);
    // The stop is sent even when the start failed, and kill-server follows in either case, so no
    // tmux server is left behind. Q and Y go separately, with a pause for the console to take up
    // the first.
    RunProcessAndWait({"tmux", "-L", socket, "send-keys", "-t", "b", "Q"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RunProcessAndWait({"tmux", "-L", socket, "send-keys", "-t", "b", "Y"});
    // Waits for the log to report the stop before the pane is taken away, because the next server
    // uses the same port and database.
    WaitForLogLine(folder, "the sysop stopped the BBS at the console", 10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    RunProcessAndWait({"tmux", "-L", socket, "kill-server"});
    return ms;
}

// Draws in this process, with no server or sockets: the node table is filled by hand, from slot 1,
// with 64 callers. The screen is the size of the tmux pane above.
void TimeDrawConsole(const std::string& dbPath) {
    OpenDatabaseAt(dbPath);
    InitNodeTable();
    BoardSettings.max_nodes = 64;
    for (int i = 1; i <= kCallers; ++i) {
        Node& n = Nodes[i];
        n.inUse = 1;
        n.number = i;
        n.handle = "user" + std::to_string(i);
        n.iface = "telnet";
        n.state = 10;
    }
    Console.width = 120;
    Console.height = 40;
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        const auto t = Clock::now();
        DrawConsole();
        ms.push_back(MsSince(t));
        // Drops the drawn output, outside the timed span, so that it doesn't pile up over the 200
        // draws.
        ConsoleOut.clear();
    }
    std::printf("DrawConsole, 64 nodes on:    p50 %.3f ms  max %.3f ms  (aim under 5 ms)\n",
                Percentile(ms, 50), Percentile(ms, 100));
    CloseDatabase();
}

// Times the board's backup call and then the sqlite3 program on the same database. The second
// figure includes starting that program.
void TimeBackups(const std::string& folder, const std::string& dbPath) {
    OpenDatabaseAt(dbPath);
    BoardSettings.backup_folder = folder + "/backups/";
    BoardSettings.backup_keep = 2;
    auto t = Clock::now();
    const std::string path = BackupDatabase();
    const double ours = MsSince(t);
    // Closed first, so that sqlite3 works on the file without this process holding it open.
    CloseDatabase();
    t = Clock::now();
    RunProcessAndWait({"sqlite3", dbPath, "VACUUM INTO '" + folder + "/plain-vacuum.db'"});
    const double theirs = MsSince(t);
    std::printf(
        "backup stall of the loop:    %.0f ms (%s); sqlite3's own VACUUM INTO %.0f ms; "
        "ratio %.2f (aim within 1.5)\n",
        ours, path.empty() ? "failed" : "made", theirs, theirs > 0 ? ours / theirs : 0);
}
}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int64_t messages = 1000000;
    // Steps by one, so the option is found at any position; without a value after it, it is
    // ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--messages") messages = std::atoll(argv[i + 1]);
    TempFolder dir;
    if (dir.path.empty()) return 1;
    const int port = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"telnet_port", port}});
    {
        std::string text = ReadTextFile(dir.path + "/orvik.ini");
        // Inserts right after the section heading, which is 10 characters long with its line end.
        text.insert(text.find("[system]\r\n") + 10, "max_nodes = 64\r\n");
        std::ofstream(dir.path + "/orvik.ini", std::ios::binary) << text;
    }
    // Seed opens the database before any server has run, so its folder has to exist already.
    std::filesystem::create_directories(dir.path + "/data");
    const std::string dbPath = dir.path + "/data/orvik.db";
    ConsoleEcho = false;
    auto t = Clock::now();
    if (!Seed(dbPath, messages)) {
        std::fprintf(stderr, "sysop_bench: seeding failed\n");
        return 1;
    }
    std::printf("seeded %lld messages, 1000 users, 100000 calls in %.0f s\n",
                static_cast<long long>(messages), MsSince(t) / 1000);

    const std::vector<double> on = WithConsoleInTmux(dir.path, port);
    ServerProcess server = StartServer(dir.path, {dir.path + "/orvik.ini", "-noconsole"});
    std::vector<double> off;
    // The log already holds the line from the console run, so the second one is awaited; the first
    // would match before this server is ready.
    if (WaitForLogCount(dir.path, "is up:", 2, 20000)) off = TypeAtPrompts(port);
    StopServer(server);
    Report("console on (tmux pane):", on);
    Report("-noconsole:", off);
    std::printf("p99 difference: %.3f ms (aim: p99 under 5 ms and within 1 ms)\n",
                Percentile(on, 99) - Percentile(off, 99));

    // Both remaining measurements open the database in this process, so they come after the server
    // has stopped.
    TimeDrawConsole(dbPath);
    TimeBackups(dir.path, dbPath);
    return 0;
}

// Log-on burst benchmark, run by hand: starts the built orvik on a free port in a temporary
// folder with 64 nodes and seeded accounts, sends every caller's password at the same moment,
// and reports each log-on's time (the password's Enter to "Hello, <handle>!") and, in a second
// burst of 63 log-ons, the keystroke-to-echo latency of a bystander typing at the handle prompt
// meanwhile (63 and the bystander fill the 64 nodes).
//
// Every burst runs twice in the same run: with the accounts' stored hashes at bcrypt cost 10
// (what the board writes) and with the same accounts swapped to cost 4 (about 1/64 of the
// work, the least bcrypt allows: the trivial hash), so the difference is what hashing costs.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "accounts/passwords.h"
#include "support/e2e.h"
#include "support/logon_burst.h"

namespace {

constexpr int kMaxNodes = 64;

struct Burst {
    int callers;
    bool bystander;
};

// A fresh board: first start for the schema, seeded, then started again. Empty on success.
std::string StartSeededBoard(TempFolder& dir, int port, int callers, const std::string& hash,
                             ServerProcess& server) {
    const std::string ini = WriteMinimalIni(dir.path, {{"telnet_port", port}});
    std::string text = ReadTextFile(ini);
    text.insert(text.find("[system]\r\n") + 10,
                "max_nodes = " + std::to_string(kMaxNodes) + "\r\n");
    std::ofstream(ini, std::ios::binary) << text;
    server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, " is up: ", 15000)) return "the server did not come up";
    if (StopServer(server) != 0) return "the first start did not stop cleanly";
    sqlite3* db = nullptr;
    const std::string path = dir.path + "/data/orvik.db";
    bool seeded =
        sqlite3_open(path.c_str(), &db) == SQLITE_OK && SeedLogonBurstUsers(db, callers, hash);
    sqlite3_close(db);
    if (!seeded) return "could not seed " + path;
    std::remove((dir.path + "/data/orvik.log").c_str());
    server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, " is up: ", 15000)) return "the server did not come up again";
    return "";
}

bool RunOne(const Burst& burst, const char* label, const std::string& hash) {
    TempFolder dir;
    if (dir.path.empty()) {
        std::fprintf(stderr, "login_bench: no temporary folder\n");
        return false;
    }
    ServerProcess server;
    const int port = FreeTcpPort();
    const std::string why = StartSeededBoard(dir, port, burst.callers, hash, server);
    if (!why.empty()) {
        std::fprintf(stderr, "login_bench: %s\n", why.c_str());
        StopServer(server);
        return false;
    }
    const LogonBurstFigures f = RunLogonBurst(port, burst.callers, burst.bystander);
    StopServer(server);
    if (!f.error.empty()) {
        std::fprintf(stderr, "login_bench: %s\n", f.error.c_str());
        return false;
    }
    std::printf("%-24s %2d log-ons: each p50 %7.1f  p99 %7.1f  max %7.1f ms; all in %7.1f ms",
                label, burst.callers, PercentileOf(f.logonMs, 50), PercentileOf(f.logonMs, 99),
                PercentileOf(f.logonMs, 100), f.burstMs);
    if (burst.bystander)
        std::printf("; bystander echo (%zu keys) p50 %6.2f  p99 %6.2f  max %6.2f ms",
                    f.echoMs.size(), PercentileOf(f.echoMs, 50), PercentileOf(f.echoMs, 99),
                    PercentileOf(f.echoMs, 100));
    std::printf("\n");
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    std::printf("orvik %s, %d runs\n", ORVIK_BINARY, runs);
    // One hash of each cost, shared by every account: the board pays for each check.
    const std::string real = HashPassword(kBurstPassword);
    const std::string trivial = HashPassword(kBurstPassword, 4);
    if (real.empty() || trivial.empty()) {
        std::fprintf(stderr, "login_bench: could not hash\n");
        return 1;
    }
    const Burst bursts[] = {{kMaxNodes, false}, {kMaxNodes - 1, true}};
    for (int run = 0; run < runs; ++run) {
        for (const Burst& burst : bursts) {
            if (!RunOne(burst, "bcrypt cost 10", real)) return 1;
            if (!RunOne(burst, "trivial (bcrypt cost 4)", trivial)) return 1;
        }
    }
    return 0;
}

// Callers who flood the real binary with input and never read: one at the log-on prompt
// sending megabytes of CR, twenty guests at the main menu sending "W" and Enter. A bystander
// typing at the log-on prompt keeps getting quick echoes and the server's memory stays small,
// because each connection's input is taken a bounded amount a pass and held while its output
// backs up; a flooder who hangs up is gone at once, the rest of its input dropped.
#include "support/floods.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "support/e2e_caller.h"

namespace {

constexpr double kEchoP99Ms = 50;

// The bound a flood's echoes are held to: 50 ms, or the same bystander's own p99 on this
// machine without a flood plus 50 ms when the machine is so loaded (a parallel test run) that
// the idle echoes alone come near it. A loop that stalls for a flood takes seconds either way.
double EchoBound(FloodRun& run) {
    const std::vector<double> idle = run.TypeWhile([] { return false; }, 150);
    return std::max(kEchoP99Ms, Percentile(idle, 99) + kEchoP99Ms);
}
// What a flood may add to the server's memory over what it holds idle, taken from the running
// server since the sanitizer build's own footprint grows with the code: the nodes' buffers and
// the 4 MB quarantine fit, the 8 MB CR flood kept whole on top of them does not.
constexpr long kGrowthKb = 12 * 1024;

// The sanitizer keeps freed memory aside for a while (256 MB by default), which would count
// as the server's memory; keep that small so the peak measures what the server holds.
struct SmallQuarantine {
    std::string before;
    SmallQuarantine() {
        const char* old = getenv("ASAN_OPTIONS");
        before = old ? old : "";
        setenv("ASAN_OPTIONS",
               (before + (before.empty() ? "" : ":") + "quarantine_size_mb=4").c_str(), 1);
    }
    ~SmallQuarantine() { setenv("ASAN_OPTIONS", before.c_str(), 1); }
};

TEST(FloodsE2e, FloodersNeitherHoldUpABystanderNorGrowTheServer) {
    SmallQuarantine quarantine;
    Board board;
    ASSERT_TRUE(board.Start());
    FloodRun run(board);
    ASSERT_TRUE(run.ready);
    const double bound = EchoBound(run);
    const long idleKb = PeakMemoryKb(board.server.pid);
    ASSERT_GT(idleKb, 0);
    const long kPeakKb = idleKb + kGrowthKb;

    FloodFigures cr = run.CarriageReturns(8u << 20, 4000);
    ASSERT_EQ(cr.problem, "");
    EXPECT_LT(Percentile(cr.echoMs, 99), bound) << cr.echoMs.size() << " echoes";
    EXPECT_GT(cr.peakKb, 0);
    EXPECT_LT(cr.peakKb, kPeakKb);
    EXPECT_GT(cr.sentBytes, 64u * 1024) << "the flood never got going";

    FloodFigures menu = run.MenuKeys(20, 64 * 1024, 4000);
    ASSERT_EQ(menu.problem, "");
    EXPECT_LT(Percentile(menu.echoMs, 99), bound) << menu.echoMs.size() << " echoes";
    EXPECT_LT(menu.peakKb, kPeakKb);

    // The flooders hung up: their nodes are free at once, whatever they had sent.
    Caller late;
    ASSERT_TRUE(late.Connect(board.port, Probes::kXterm));
    EXPECT_TRUE(WaitForLogCount(board.dir.path, "connection from", 20 + 3, 3000));
    ASSERT_TRUE(run.bystander.client.Send("x"));
    EXPECT_TRUE(run.bystander.client.ReadUntil("x", 1000));
}

}  // namespace

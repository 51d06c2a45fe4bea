// Callers who flood the real binary with input and never read: one at the log-on prompt
// sending megabytes of CR, twenty guests at the main menu sending "W" and Enter; and web
// terminals (python3-websockets) each sending one frame of 1 MB of CR. A bystander
// typing at the log-on prompt keeps getting quick echoes and the server's memory stays small,
// because each connection's input is taken a bounded amount a pass and held while its output
// backs up; a flooder who hangs up is gone at once, the rest of its input dropped.
#include "support/floods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/ssh_client.h"
#include "support/e2e_caller.h"
#include "support/small_quarantine.h"

namespace {

constexpr double kEchoP99Ms = 50;

// The bound a flood's echoes are held to: 50 ms, or the same bystander's own p99 on this
// machine without a flood plus 50 ms when the machine is so loaded (a parallel test run) that
// the idle echoes alone come near it. A loop that stalls for a flood takes seconds either way.
double EchoBound(FloodRun& run) {
    const std::vector<double> idle = run.TypeWhile([] { return false; }, 150);
    return std::max(kEchoP99Ms, Percentile(idle, 99) + kEchoP99Ms);
}
// What a flood may add to the server's resident size. Measured from the size at the flood's
// start, so the sanitizer's own shadow and the code's growth don't count as the flood's.
constexpr long kFloodGrowthKb = 32 * 1024;

TEST(FloodsE2e, FloodersNeitherHoldUpABystanderNorGrowTheServer) {
    SmallQuarantine quarantine;
    Board board;
    ASSERT_TRUE(board.Start());
    FloodRun run(board);
    ASSERT_TRUE(run.ready);
    const double bound = EchoBound(run);

    FloodFigures cr = run.CarriageReturns(8u << 20, 4000);
    ASSERT_EQ(cr.problem, "");
    EXPECT_LT(Percentile(cr.echoMs, 99), bound) << cr.echoMs.size() << " echoes";
    EXPECT_GT(cr.peakKb, 0);
    EXPECT_LT(cr.peakKb - cr.startKb, kFloodGrowthKb)
        << cr.startKb << " kB at the start, peak " << cr.peakKb;
    EXPECT_GT(cr.sentBytes, 64u * 1024) << "the flood never got going";

    FloodFigures menu = run.MenuKeys(20, 64 * 1024, 4000);
    ASSERT_EQ(menu.problem, "");
    EXPECT_LT(Percentile(menu.echoMs, 99), bound) << menu.echoMs.size() << " echoes";
    EXPECT_LT(menu.peakKb - menu.startKb, kFloodGrowthKb) << menu.startKb << " kB at the start";

    // The flooders hung up: their nodes are free at once, whatever they had sent.
    Caller late;
    ASSERT_TRUE(late.Connect(board.port, Probes::kXterm));
    EXPECT_TRUE(WaitForLogCount(board.dir.path, "connection from", 20 + 3, 3000));
    ASSERT_TRUE(run.bystander.client.Send("x"));
    EXPECT_TRUE(run.bystander.client.ReadUntil("x", 1000));
}

// A web terminal's frame is input like a telnet caller's: taken a bounded amount a pass,
// however large the frame, so a megabyte of CR in one frame (and three at once) neither holds
// up a telnet bystander nor makes the server hold the frame or its answers.
TEST(FloodsE2e, OneLargeWebSocketFrameIsTypedAtTelnetSpeed) {
    SmallQuarantine quarantine;
    Board board;
    board.port = FreeTcpPort();
    const int http = FreeTcpPort();
    WriteMinimalIni(board.dir.path, {{"telnet_port", board.port}, {"http_port", http}});
    board.server = StartServer(board.dir.path);
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "is up:", kBoardUpMs));
    FloodRun run(board);
    ASSERT_TRUE(run.ready);
    const double bound = EchoBound(run);

    const pid_t pid = board.server.pid;
    ResetPeakMemory(pid);
    const long startKb = PeakMemoryKb(pid);
    ChildProgram flood;
    ASSERT_TRUE(
        flood.Start({"/usr/bin/python3", std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/web_flood.py",
                     std::to_string(http), "3"}));
    // The bystander types until the floods are over; an echo that never came ends it early.
    bool floodsOver = false;
    const std::vector<double> echoes = run.TypeWhile(
        [&] { return floodsOver = flood.WaitFor("done", 5) || flood.out < 0; }, 100000);
    EXPECT_TRUE(floodsOver) << "an echo took over 10 s: " << flood.seen;
    const long peakKb = PeakMemoryKb(pid);
    EXPECT_EQ(flood.Finish(30000), 0) << flood.seen;
    EXPECT_NE(flood.seen.find("one: "), std::string::npos) << flood.seen;
    EXPECT_NE(flood.seen.find("three: "), std::string::npos) << flood.seen;
    ASSERT_GT(echoes.size(), 100u) << flood.seen;
    EXPECT_LT(Percentile(echoes, 99), bound) << echoes.size() << " echoes, " << flood.seen;
    EXPECT_LT(peakKb - startKb, kFloodGrowthKb) << startKb << " kB at the start, peak " << peakKb;
    // The web terminals were at the log-on prompt and typed there.
    EXPECT_TRUE(WaitForLogCount(board.dir.path, "web terminal from", 4, 3000)) << board.Log();
    ASSERT_TRUE(run.bystander.client.Send("x"));
    EXPECT_TRUE(run.bystander.client.ReadUntil("x", 1000));
}

}  // namespace

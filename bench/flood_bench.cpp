// Flood benchmark, run by hand: a bystander types at the log-on prompt of the built orvik and
// times each echo, first on the idle board (the reference), then while one caller at the
// log-on prompt sends 8 MB of CR, then while 20 guests at the main menu each send 64 KB of
// "W" and Enter; no flooder reads. Prints the echo p50 / p99 / max of each phase and the
// server's peak RSS (VmHWM, reset before each phase).
#include <chrono>
#include <cstdio>

#include "support/e2e_caller.h"
#include "support/floods.h"

namespace {

void Report(const char* phase, const std::vector<double>& echo, long peakKb) {
    std::printf("%-40s echoes %5zu  p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  peak RSS %6.1f MB\n",
                phase, echo.size(), Percentile(echo, 50), Percentile(echo, 99),
                Percentile(echo, 100), static_cast<double>(peakKb) / 1024.0);
}

}  // namespace

int main() {
    Board board;
    if (!board.Start()) {
        std::fprintf(stderr, "flood_bench: the board did not start\n");
        return 1;
    }
    FloodRun run(board);
    if (!run.ready) {
        std::fprintf(stderr, "flood_bench: the bystander did not reach the log-on prompt\n");
        return 1;
    }
    const pid_t pid = board.server.pid;
    ResetPeakMemory(pid);
    auto start = std::chrono::steady_clock::now();
    auto idle = run.TypeWhile(
        [&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(5); },
        1000000);
    Report("idle board (reference)", idle, PeakMemoryKb(pid));

    FloodFigures cr = run.CarriageReturns(8u << 20, 10000);
    if (!cr.problem.empty()) std::fprintf(stderr, "flood_bench: %s\n", cr.problem.c_str());
    Report("8 MB of CR at the log-on prompt", cr.echoMs, cr.peakKb);
    std::printf("%-40s %.1f MB taken in %.1f s\n", "", static_cast<double>(cr.sentBytes) / 1e6,
                cr.seconds);

    FloodFigures menu = run.MenuKeys(20, 64 * 1024, 10000);
    if (!menu.problem.empty()) std::fprintf(stderr, "flood_bench: %s\n", menu.problem.c_str());
    Report("20 x 64 KB of W+Enter at the main menu", menu.echoMs, menu.peakKb);
    std::printf("%-40s %.1f MB taken in %.1f s\n", "", static_cast<double>(menu.sentBytes) / 1e6,
                menu.seconds);
    std::printf("server exit code after SIGTERM: %d\n", board.Stop());
    return 0;
}

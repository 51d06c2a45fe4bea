// Input floods against a running board, with a bystander who types at the log-on prompt and
// times each echo: shared by the end-to-end test of the bounds and the benchmark that prints
// the figures.
//
//   Board board;  board.Start();
//   FloodRun run(board);                     // the bystander, at "Your handle: "
//   std::vector<double> idle = run.TypeWhile([] { return false; }, 100);
//   FloodFigures cr = run.CarriageReturns(8 << 20);
//   FloodFigures menu = run.MenuKeys(20, 64 * 1024);
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/cpu_ticks.h"
#include "support/e2e_caller.h"

struct FloodFigures {
    std::vector<double> echoMs;  // the bystander's echoes while the flood ran
    long peakKb = -1;            // the server's VmHWM over the flood
    long startKb = -1;           // its resident size when the flood began
    double seconds = 0;          // how long the bystander typed
    size_t sentBytes = 0;        // flood bytes the server (or the kernel for it) took
    std::string problem;         // empty when the run itself worked
};

struct FloodRun {
    Board& board;
    Caller bystander;
    explicit FloodRun(Board& board);
    bool ready = false;  // the bystander is at the log-on prompt

    // Types a letter, then its backspace, and so on, one key every gapMs, timing each echo,
    // until done() (checked between keys) or the count is reached (done checked first).
    std::vector<double> TypeWhile(const std::function<bool()>& done, int maxKeys, int gapMs = 10);
    // One caller at the log-on prompt sends up to bytes CRs and never reads, while the
    // bystander types for typeMs; then the flooder hangs up.
    FloodFigures CarriageReturns(size_t bytes, int typeMs);
    // callers at the main menu (guests) each send up to bytes of "W" and Enter and never read,
    // while the bystander types for typeMs; then they hang up.
    FloodFigures MenuKeys(int callers, size_t bytes, int typeMs);
};

// The 50th, 99th ... percentile (nearest rank) of the values; 0 for none.
double Percentile(std::vector<double> values, double p);
// VmHWM of the process in kB (-1 when unreadable); ResetPeakMemory starts it again from the
// current size (clear_refs 5).
long PeakMemoryKb(pid_t pid);
void ResetPeakMemory(pid_t pid);

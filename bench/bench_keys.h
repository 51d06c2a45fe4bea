// A caller's keystroke timed from the send until its echo has come, for the hand-run load
// benchmarks over the end-to-end callers.
#pragma once
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "support/e2e_caller.h"

using BenchClock = std::chrono::steady_clock;

// One key sent and timed until its echo has come; false when it never came (5 s).
inline bool Keystroke(Caller& c, const std::string& key, const std::string& echo,
                      std::vector<double>& ms) {
    c.Drop();
    const BenchClock::time_point t = BenchClock::now();
    if (!c.client.Send(key) || !c.client.ReadUntil(echo, 5000)) return false;
    ms.push_back(MsSince(t));
    return true;
}

// A typist at a line prompt until stop: a letter, then a backspace, each timed to its echo, a
// pause of 5 to 30 ms between; false when an echo never came.
inline bool TypeUntil(Caller& c, std::vector<double>& ms, const std::atomic<bool>& stop,
                      std::mt19937& rng) {
    while (!stop) {
        if (!Keystroke(c, "a", "a", ms) || !Keystroke(c, "\b", "\b \b", ms)) return false;
        usleep(5000 + rng() % 25000);
    }
    return true;
}

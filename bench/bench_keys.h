// A caller's keystroke timed from the send until its echo has come, for the hand-run load
// benchmarks over the end-to-end callers.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "support/e2e_caller.h"

using BenchClock = std::chrono::steady_clock;

inline double MsSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// One key sent and timed until its echo has come; false when it never came (5 s).
inline bool Keystroke(Caller& c, const std::string& key, const std::string& echo,
                      std::vector<double>& ms) {
    c.Drop();
    const BenchClock::time_point t = BenchClock::now();
    if (!c.client.Send(key) || !c.client.ReadUntil(echo, 5000)) return false;
    ms.push_back(MsSince(t));
    return true;
}

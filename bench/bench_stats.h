// Small measuring helpers for the hand-run benchmarks: percentiles of samples and a
// process's CPU time from /proc (the tests' own reader).
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "support/cpu_ticks.h"

// The p-th percentile (0..100) of the samples, nearest rank; 0 for none.
inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// The median of the samples (the upper one of an even count); 0 for none.
inline double Median(std::vector<double> v) {
    return Percentile(std::move(v), 50);
}

// Milliseconds since a reading of the steady clock.
inline double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// One line of timings: the label, p50, p99, the maximum and the count.
inline void ReportMs(const char* what, const std::vector<double>& ms) {
    std::printf("%-58s p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms  (%zu)\n", what, Percentile(ms, 50),
                Percentile(ms, 99), Percentile(ms, 100), ms.size());
}

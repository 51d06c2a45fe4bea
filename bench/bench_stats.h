// Small measuring helpers for the hand-run benchmarks: percentiles of samples and a
// process's CPU time from /proc (the tests' own reader).
#pragma once
#include <algorithm>
#include <vector>

#include "support/cpu_ticks.h"

// The p-th percentile (0..100) of the samples, nearest rank; 0 for none.
inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Reports the median and the 90th percentile of the samples (milliseconds)
// as counters of the benchmark.
inline void ReportMedian(benchmark::State& state, std::vector<double>& ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}

#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// Benchmarks report their cost as a ratio to a baseline measured in the same
// process, so the figure means the same on a fast or a slow machine.
namespace bench {

// Median seconds of one run of `work` over `runs` runs.
inline double MedianSeconds(const std::function<void()>& work, int runs = 15)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

// Runs `work` for every iteration and sets the counter "ratio" to its median
// time over the baseline's.
inline void RunAgainst(benchmark::State& state, double baselineSeconds,
                       const std::function<void()>& work)
{
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    state.counters["ratio"] = times[times.size() / 2] / baselineSeconds;
}

}  // namespace bench

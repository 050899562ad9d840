#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// Wall times for the benchmarks that print their own figures.
namespace bench {

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The middle one of an odd count; of an even count, the upper of the middle two.
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median wall time of runs of work, in ms.
inline double Time(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(Milliseconds(Clock::now() - start));
    }
    return Median(times);
}

} // namespace bench

#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pemroy::bench {

// The sample below which the fraction p of the samples lie (0.5 the median, 0.95 the 95th
// percentile), taken from the sorted samples without interpolating; 0 for no samples.
inline double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    return samples[std::size_t(p * double(samples.size() - 1))];
}

// The median of the samples with the lowest and highest beside it, as counters named after
// `name` (name, name_min, name_max); nothing when there are no samples.
inline void reportSpread(benchmark::State& state, const std::string& name,
                         const std::vector<double>& samples) {
    if (samples.empty()) {
        return;
    }
    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    state.counters[name] = percentile(samples, 0.5);
    state.counters[name + "_min"] = *lowest;
    state.counters[name + "_max"] = *highest;
}

} // namespace pemroy::bench

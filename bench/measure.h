// Time and statistics, for the driver and the peers. The clock is the same in every process.
#pragma once

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace qn::bench {

inline double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double seconds_for(auto work) {
    auto start = now_seconds();
    work();
    return now_seconds() - start;
}

inline double quantile(std::vector<double> values, double share) {
    if (values.empty())
        throw std::runtime_error("nothing was measured");
    auto at = values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size()));
    std::ranges::nth_element(values, at);
    return *at;
}

double median_of(int runs, auto measure) {
    std::vector<double> values(runs);
    std::ranges::generate(values, measure);
    return quantile(values, 0.5);
}

} // namespace qn::bench

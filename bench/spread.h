// What a figure's runs come to: median, worst and best, judged against the figure's target. For any thread.
#pragma once

#include <optional>

#include "bench/measure.h"

namespace qn::bench {

struct Figure {
    const char* key;
    bool at_least; ///< which side is good, for a figure without a target too
    std::optional<double> target;
};

/// "Worst" is the run farthest from the good side.
struct Spread {
    double median, worst, best;
};

inline Spread spread_of(const std::vector<double>& values, bool at_least) {
    auto [lowest, highest] = std::ranges::minmax(values);
    auto median = quantile(values, 0.5);
    return at_least ? Spread{median, lowest, highest} : Spread{median, highest, lowest};
}

// A target of zero allows no exception, so it holds only if every run meets it.
inline bool holds(const Figure& figure, const Spread& spread) {
    auto judged = *figure.target == 0 ? spread.worst : spread.median;
    return figure.at_least ? judged >= *figure.target : judged <= *figure.target;
}

} // namespace qn::bench

/*
 * Checks how several runs of a benchmark are reduced to a median, a worst and a best, and how that
 * summary is then held against a target.
 */
#include "bench/spread.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

using bench::Figure;

TEST(Spread, TheWorstRunIsTheOneFarthestFromTheGoodSide) {
    const std::vector<double> runs{4, 9, 2};
    auto higher_is_better = bench::spread_of(runs, true), lower_is_better = bench::spread_of(runs, false);
    EXPECT_EQ(std::tuple(higher_is_better.median, higher_is_better.worst, higher_is_better.best), std::tuple(4, 2, 9));
    EXPECT_EQ(std::tuple(lower_is_better.median, lower_is_better.worst, lower_is_better.best), std::tuple(4, 9, 2));
}

// A target of zero looks at the worst run: {0, 3, 0} has median 0 and still fails. Otherwise the
// median decides: {5, 30, 8} has median 8, within 10 despite the 30, while {5, 30, 12} has 12 and
// fails.
TEST(Spread, ATargetOfZeroAllowsNoBadRunWhereOthersGoByTheMedian) {
    struct Case {
        const char* what;
        Figure figure;
        std::vector<double> runs;
        bool holds;
    };
    for (const auto& [what, figure, runs, holds] :
         {Case{"one run dropped frames", {"dropped", false, 0}, {0, 3, 0}, false},
          Case{"none dropped any", {"dropped", false, 0}, {0, 0, 0}, true},
          Case{"one slow run", {"age", false, 10}, {5, 30, 8}, true},
          Case{"a slow median", {"age", false, 10}, {5, 30, 12}, false},
          Case{"one short run", {"share", true, 85}, {90, 80, 95}, true},
          Case{"a short median", {"share", true, 85}, {84, 80, 95}, false}})
        EXPECT_EQ(bench::holds(figure, bench::spread_of(runs, figure.at_least)), holds) << what;
}

} // namespace
} // namespace qn::test

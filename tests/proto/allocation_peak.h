// The most memory that one step had from operator new at any moment, for tests of what decoding may cost. This
// suite's program counts every allocation to find it.
#pragma once

#include <cstddef>
#include <functional>

namespace qn::test {

/// Beyond what was allocated when `step` began.
std::size_t allocation_peak(const std::function<void()>& step);

} // namespace qn::test

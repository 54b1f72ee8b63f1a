// The monotonic clock behind every deadline of a task, and the time stamps that travel in messages.
// Usable from any thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace qn {

using namespace std::chrono_literals;

struct Clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<Clock>;
    static constexpr bool is_steady = true;

    static time_point now();

    /// Jumps ahead, so that tests need not sit out long time-outs. The transport keeps real time.
    static void advance(duration step);
};

using Duration = Clock::duration;
using Instant = Clock::time_point;

/// Microseconds since the process-wide origin, which the first call fixes.
std::uint64_t now_us();

} // namespace qn

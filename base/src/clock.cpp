#include "base/src/clock.h"

#include <atomic>

#include "base/src/runtime.h"

namespace qn {

namespace {
constinit std::atomic<Duration> skipped{Duration::zero()};
}

Instant Clock::now() {
    return Instant(std::chrono::steady_clock::now().time_since_epoch() + skipped.load());
}

void Clock::advance(Duration step) {
    for (auto before = skipped.load(); !skipped.compare_exchange_weak(before, before + step);) {
    }

    // The reactor sleeps in real time. A timer that is already due makes it look at all of them again.
    auto nudge = std::make_shared<Timer>(lib::core_runtime().transport, Instant());
    nudge->async_wait([nudge](asio::error_code) {});
}

std::uint64_t now_us() {
    static const Instant origin = Clock::now();
    return static_cast<std::uint64_t>((Clock::now() - origin) / 1us);
}

} // namespace qn

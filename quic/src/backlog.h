// How much a stream may hold unsent: a fixed time's worth at the rate at which the peer acknowledges data.
// More would only queue below the writer, where its rules for dropping and for priority cannot reach.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/src/clock.h"

namespace qn::quic {

class BacklogLimit {
public:
    std::uint64_t bytes() const { return std::clamp<std::uint64_t>(limit_, least_bytes, most_bytes); }

    std::uint64_t bytes_per_second() const { return limit_ * 1000 / (backlog_time / 1ms); }

    /// The sender had nothing left to send, so the current sample says little about the path.
    void on_idle() { was_idle_ = true; }

    void on_acknowledged(std::uint64_t bytes, Duration now) {
        acknowledged_ += bytes;
        auto elapsed = now - sample_start_;
        if (elapsed < sample_time)
            return;
        auto sample = acknowledged_ * (backlog_time / 1us) / (elapsed / 1us);
        if (!was_idle_ || sample > limit_)
            limit_ = (2 * limit_ + sample) / 3;
        sample_start_ = now;
        acknowledged_ = 0;
        was_idle_ = false;
    }

private:
    static constexpr auto backlog_time = 150ms;
    static constexpr auto sample_time = 100ms;
    static constexpr std::uint64_t least_bytes = 16 << 10;
    static constexpr std::uint64_t most_bytes = 2 << 20;

    std::uint64_t limit_ = 256 << 10;
    std::uint64_t acknowledged_ = 0;
    Duration sample_start_{};
    bool was_idle_ = true;
};

} // namespace qn::quic

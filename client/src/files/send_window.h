// How much of a file may be on its way unacknowledged. The window grows while the round trip stays near the smallest
// seen, and is halved when it rises well above, since the chunks are then queueing in front of input and pictures.
#pragma once

#include <deque>
#include <optional>

#include "base/src/clock.h"

namespace qn::files {

class SendWindow {
public:
    /// The largest window, on which a receiver may count.
    static constexpr std::uint64_t largest = 4 << 20;

    /// Counts from 0 again, and keeps what was learnt about the path.
    void start_file();

    void on_sent(std::size_t length, Instant now);

    /// `acked` is the receiver's running total. It counts for no more than was sent.
    void on_ack(std::uint64_t acked, Instant now);

    bool has_room() const { return sent_ - acked_ < window_; }
    std::uint64_t sent() const { return sent_; }
    std::uint64_t acked() const { return acked_; }
    std::uint64_t window() const { return window_; }

private:
    struct InFlight {
        std::uint64_t end;
        Instant sent_at;
    };

    void adapt(Duration round_trip, Instant now);

    std::deque<InFlight> in_flight_;
    Duration least_round_trip_ = Duration::max();
    std::optional<Instant> last_decrease_;
    std::uint64_t window_ = 512 << 10;
    std::uint64_t sent_ = 0, acked_ = 0;
};

} // namespace qn::files

#include "client/src/files/send_window.h"

#include <algorithm>

namespace qn::files {

namespace {

constexpr std::uint64_t growth_bytes = 64 << 10;
constexpr std::uint64_t least_window_bytes = 256 << 10;
constexpr auto quiet_delay = 20ms, congested_delay = 60ms;

} // namespace

void SendWindow::start_file() {
    in_flight_.clear();
    sent_ = acked_ = 0;
}

void SendWindow::on_sent(std::size_t length, Instant now) {
    sent_ += length;
    in_flight_.push_back({sent_, now});
}

void SendWindow::on_ack(std::uint64_t acked, Instant now) {
    acked_ = std::clamp(acked, acked_, sent_);
    std::optional<Instant> newest;
    for (; !in_flight_.empty() && in_flight_.front().end <= acked_; in_flight_.pop_front())
        newest = in_flight_.front().sent_at;
    if (newest)
        adapt(std::max(now - *newest, Duration::zero()), now);
}

void SendWindow::adapt(Duration round_trip, Instant now) {
    least_round_trip_ = std::min(least_round_trip_, round_trip);
    auto delay = round_trip - least_round_trip_;
    if (delay <= quiet_delay) {
        window_ = std::min(window_ + growth_bytes, largest);
    } else if (delay > congested_delay && (!last_decrease_ || now - *last_decrease_ > round_trip)) {
        window_ = std::max(window_ / 2, least_window_bytes);
        last_decrease_ = now;
    }
}

} // namespace qn::files

// Turns the streams' data into paced bursts of packets.
#include <algorithm>
#include <cstring>

#include "quic/src/connection_state.h"

// Acts as if the wait for the next probe were over. ngtcp2's header leaves it out, and offers no limit for that wait.
extern "C" int ngtcp2_conn_on_loss_detection_timer(ngtcp2_conn* conn, ngtcp2_tstamp now);

namespace qn::quic {

namespace {

constexpr int bursts_per_turn = 4;
constexpr ngtcp2_duration burst_time = 2 * NGTCP2_MILLISECONDS;
constexpr std::size_t least_burst_bytes = 8 << 10;
constexpr std::size_t parts_per_packet = 32;

// Gathers full-sized packets for one address, so that the system takes them in one call.
class Batch {
public:
    Batch(EndpointState& endpoint, std::size_t segment) : endpoint_(endpoint), segment_(segment) {}

    std::span<std::uint8_t> room() { return std::span(endpoint_.scratch).subspan(size_); }

    /// Takes the packet that was just written into `room`.
    void add(std::size_t size, const UdpAddress& to) {
        if (size > segment_ || (size_ > 0 && to != to_)) {
            auto alone = room().first(size);
            flush();
            endpoint_.socket.send(to, alone, size);
            return;
        }
        to_ = to;
        size_ += size;
        if (size < segment_)
            flush();
    }

    void flush() { endpoint_.socket.send(to_, {endpoint_.scratch.data(), std::exchange(size_, 0)}, segment_); }

private:
    EndpointState& endpoint_;
    std::size_t segment_;
    std::size_t size_ = 0;
    UdpAddress to_;
};

} // namespace

void ConnectionState::transmit() {
    for (int burst = 0; burst < bursts_per_turn && !error_; ++burst) {
        auto now = timestamp();
        if (ngtcp2_conn_get_expiry(conn_.get()) <= now)
            if (int status = ngtcp2_conn_handle_expiry(conn_.get(), now))
                return fail_with(status);
        if (stall_probes_.take_due(now))
            if (int status = ngtcp2_conn_on_loss_detection_timer(conn_.get(), now))
                return fail_with(status);
        if (!send_burst(now))
            break;
    }
    if (error_)
        return;
    if (close_by_ != UINT64_MAX && (is_flushed() || timestamp() >= close_by_))
        return close(0, "");
    wake_writers();
    if (established_ && ngtcp2_conn_get_cwnd_left(conn_.get()) == 0)
        stall_probes_.on_window_full(timestamp());
    else
        stall_probes_.on_progress();
    set_timer(std::min({ngtcp2_conn_get_expiry(conn_.get()), close_by_, stall_probes_.next()}));
}

// False when there was nothing that could be sent.
bool ConnectionState::send_burst(ngtcp2_tstamp now) {
    for (const auto& [id, stream] : streams_)
        stream->outbound.blocked = false;

    auto largest = ngtcp2_conn_get_max_tx_udp_payload_size(conn_.get());
    auto limit = std::min(burst_bytes(), max_batch_bytes - largest);
    Batch batch(*endpoint_, ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_.get()));
    std::size_t sent = 0;
    ngtcp2_ssize size = 0;
    UdpAddress to;
    while (sent < limit && (size = write_packet(batch.room().first(largest), to, now)) > 0) {
        batch.add(size, to);
        sent += size;
    }
    batch.flush();

    if (size < 0)
        fail_with(static_cast<int>(size));
    else if (established_)
        ngtcp2_conn_update_pkt_tx_time(conn_.get(), now);
    if (size > 0 && !fine_timers_)
        fine_timers_.emplace();
    return sent > 0;
}

// A burst is a short time's worth of the path's rate, so that a slow link with a small queue can take it.
std::size_t ConnectionState::burst_bytes() const {
    ngtcp2_conn_info info;
    ngtcp2_conn_get_conn_info(conn_.get(), &info);
    return std::max<std::size_t>(least_burst_bytes, info.cwnd * burst_time / (info.smoothed_rtt + 1));
}

ngtcp2_ssize ConnectionState::write_packet(std::span<std::uint8_t> out, UdpAddress& to, ngtcp2_tstamp now) {
    ngtcp2_path_storage path;
    ngtcp2_path_storage_zero(&path);
    for (;;) {
        auto* stream = next_stream();
        std::array<ngtcp2_vec, parts_per_packet> storage;
        std::span<ngtcp2_vec> parts;
        bool ends = false;
        if (stream) {
            parts = stream->outbound.peek(storage, std::min<std::uint64_t>(out.size(), send_window_left()));
            std::uint64_t offered = 0;
            for (const auto& part : parts)
                offered += part.len;
            ends = stream->outbound.finished && offered == stream->outbound.unsent();
        }

        ngtcp2_ssize taken = -1;
        auto size = ngtcp2_conn_writev_stream(conn_.get(), &path.path, nullptr, out.data(), out.size(), &taken,
                                              ends ? NGTCP2_WRITE_STREAM_FLAG_FIN : 0, stream ? stream->id : -1,
                                              parts.data(), parts.size(), now);
        if (size == NGTCP2_ERR_STREAM_DATA_BLOCKED) {
            stream->outbound.blocked = true;
        } else if (size == NGTCP2_ERR_STREAM_SHUT_WR) {
            stream->outbound.stop(Error("sending stopped by peer"));
        } else {
            if (taken >= 0) {
                stream->outbound.on_sent(taken);
                stream->outbound.end_sent = ends && stream->outbound.unsent() == 0;
                last_served_ = stream->id;
            }
            if (size > 0)
                std::memcpy(to.data(), path.path.remote.addr, to.size());
            return size;
        }
    }
}

// The streams take turns, packet by packet.
StreamState* ConnectionState::next_stream() {
    if (send_window_left() == 0)
        return nullptr;
    StreamState* first = nullptr;
    for (const auto& [id, stream] : streams_) {
        if (stream->outbound.blocked || !stream->outbound.has_something_to_send())
            continue;
        if (id > last_served_)
            return stream.get();
        first = first ? first : stream.get();
    }
    return first;
}

std::uint64_t ConnectionState::send_window_left() const {
    auto left = config_.send_window;
    for (const auto& [id, stream] : streams_)
        left -= stream->outbound.unacknowledged();
    return left;
}

bool ConnectionState::is_flushed() const {
    ngtcp2_conn_info info;
    ngtcp2_conn_get_conn_info(conn_.get(), &info);
    return info.bytes_in_flight == 0 && std::ranges::none_of(streams_, [](const auto& entry) {
               const auto& outbound = entry.second->outbound;
               return outbound.has_something_to_send() || outbound.unacknowledged() > 0;
           });
}

void ConnectionState::wake_writers() {
    bool idle = true;
    for (const auto& [id, stream] : streams_) {
        idle = idle && stream->outbound.unsent() == 0;
        if (takes_write(*stream))
            stream->outbound.writer.wake_all();
    }
    if (idle)
        backlog_.on_idle();
}

} // namespace qn::quic

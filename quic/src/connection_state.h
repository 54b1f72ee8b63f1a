// What stands behind a `Connection`: ngtcp2's state, the streams and the timer. Used under the endpoint's lock,
// by the transport thread when packets arrive or the timer rings, and by a writer, which sends its own data at once.
#pragma once

#include <asio/steady_timer.hpp>

#include "quic/src/backlog.h"
#include "quic/src/endpoint_state.h"
#include "quic/src/memory_budget.h"
#include "quic/src/stall_probes.h"
#include "quic/src/stream_state.h"
#include "quic/src/tls_session.h"

namespace qn::quic {

class ConnectionState : public std::enable_shared_from_this<ConnectionState> {
public:
    ConnectionState(std::shared_ptr<EndpointState> endpoint, const TransportConfig& config, UdpAddress peer);

    Result<> start_client(const ClientConfig& config, std::string_view server_name);
    /// `original_id` is what the client chose before our Retry, if it had one.
    Result<> start_server(const ServerConfig& config, const ngtcp2_pkt_hd& initial,
                          std::optional<ngtcp2_cid> original_id = std::nullopt);

    void receive(const Datagram& datagram);

    /// Sends what congestion control and pacing allow, and sets the timer for the rest.
    void transmit();

    void close(std::uint64_t code, std::string_view reason);

    /// Closes to make room for another. Before its handshake is finished it leaves the endpoint at once.
    void push_out();

    void trust();
    bool is_trusted() const { return window_shortfall_ == 0; }
    void trust(StreamState& stream);

    /// The last handle is gone: closes once what was written has arrived.
    void release();

    /// Nothing while the peer allows no further stream.
    std::shared_ptr<StreamState> open_stream();

    /// The peer's next stream, if any. It counts against the peer's limit until it is both accepted and closed.
    std::shared_ptr<StreamState> accept_stream();

    bool takes_write(const StreamState& stream) const { return stream.outbound.unsent() < backlog_.bytes(); }
    std::uint64_t delivery_rate() const { return backlog_.bytes_per_second(); }
    void return_credit(const StreamState& stream, std::size_t bytes);
    void stop_reading(const StreamState& stream);

    std::mutex& mutex() const { return endpoint_->mutex; }
    const UdpAddress& peer() const { return peer_; }
    bool is_established() const { return established_; }

    /// Why the connection has ended, if it has.
    const std::optional<Error>& error() const { return error_; }

    /// Woken by the handshake's end, a new stream, room for one, and the connection's end.
    WakeList waiters;

private:
    friend struct Callbacks;

    static ngtcp2_tstamp timestamp();
    static ngtcp2_cid random_id();
    static ngtcp2_callbacks callbacks();

    ngtcp2_settings settings() const;
    ngtcp2_transport_params transport_params(std::uint64_t most_window = UINT64_MAX) const;
    void limit_until_trusted(const ServerConfig& config, ngtcp2_transport_params& params);
    ngtcp2_path path_from(const UdpAddress& remote) const;
    void adopt(ngtcp2_conn* conn);
    std::shared_ptr<StreamState> add_stream(std::int64_t id);

    bool send_burst(ngtcp2_tstamp now);
    std::size_t burst_bytes() const;
    ngtcp2_ssize write_packet(std::span<std::uint8_t> out, UdpAddress& to, ngtcp2_tstamp now);
    StreamState* next_stream();
    std::uint64_t send_window_left() const;
    bool is_flushed() const;
    void wake_writers();
    void set_timer(ngtcp2_tstamp expiry);
    void on_timer();

    void fail_with(int status);
    void say_goodbye(const ngtcp2_ccerr& reason);
    void end(const Error& reason);

    std::shared_ptr<EndpointState> endpoint_;
    TransportConfig config_;
    UdpAddress peer_;
    TlsSession tls_;
    MemoryBudget memory_;                                             ///< outlives `conn_`, which allocates from it
    std::size_t untrusted_transport_bytes_ = MemoryBudget::unbounded; ///< once the handshake is finished
    std::size_t most_handshake_bytes_ = 0;                            ///< at each level, for TLS
    bool handshake_overflowed_ = false;
    Owned<ngtcp2_conn, ngtcp2_conn_del> conn_;

    std::map<std::int64_t, std::shared_ptr<StreamState>> streams_;
    std::deque<std::shared_ptr<StreamState>> unaccepted_;
    std::int64_t last_served_ = -1;
    BacklogLimit backlog_;
    StallProbes stall_probes_;

    asio::steady_timer timer_;
    ngtcp2_tstamp timer_expiry_ = UINT64_MAX;
    std::optional<FineTimers> fine_timers_;

    /// What the peer's windows and stream limits lack while the connection is untrusted.
    std::uint64_t window_shortfall_ = 0, stream_window_shortfall_ = 0;
    std::uint64_t bidi_streams_shortfall_ = 0, uni_streams_shortfall_ = 0;
    /// What the window of a stream that this side opens lacks until the stream is trusted.
    std::uint64_t own_stream_window_shortfall_ = 0;

    bool established_ = false;
    ngtcp2_tstamp close_by_ = UINT64_MAX; ///< set by `release`
    std::optional<Error> error_;
    Bytes goodbye_; ///< repeated to a peer that goes on sending
    std::uint32_t packets_since_goodbye_ = 0;
};

} // namespace qn::quic

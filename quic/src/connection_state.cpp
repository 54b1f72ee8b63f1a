// A connection's beginning and end. Sending is in connection_send.cpp, ngtcp2's events in connection_events.cpp.
#include "quic/src/connection_state.h"

#include <bit>

#include "base/src/runtime.h"
#include "base/src/text.h"

namespace qn::quic {

namespace {

// release() adds this to the current time to get the deadline close_by_ for a connection whose
// last handle is gone.
constexpr ngtcp2_duration linger_time = 2 * NGTCP2_SECONDS;

// Turns an ngtcp2 status, where zero is success, into a Result that QN_TRY can pass up.
Result<> check(int status) {
    if (status != 0)
        return fail(ngtcp2_strerror(status));
    return {};
}

// An application close carries a code of the peer's own; any other close is the transport's. There
// the codes 0x100 to 0x1FF hold a TLS alert in their low byte: 0x128 masks to 0x100, and
// alert_text gets 0x28, which is alert 40.
Error closed_by_peer(const ngtcp2_ccerr& close) {
    auto reason = to_valid_utf8(text_of({close.reason, close.reasonlen}));
    auto detail =
        reason.empty() ? std::to_string(close.error_code) : fmt::format("{} (code {})", reason, close.error_code);
    if (close.type == NGTCP2_CCERR_TYPE_APPLICATION)
        return Error(detail).within("closed by peer");
    if ((close.error_code & ~0xFFULL) == NGTCP2_CRYPTO_ERROR)
        detail = "the cryptographic handshake failed: " + alert_text(close.error_code & 0xFF);
    return Error(detail).within("aborted by peer");
}

} // namespace

ConnectionState::ConnectionState(std::shared_ptr<EndpointState> endpoint, const TransportConfig& config,
                                 UdpAddress peer)
    : endpoint_(std::move(endpoint)), config_(config), peer_(std::move(peer)), timer_(lib::core_runtime().transport) {}

// The object must already be owned by a shared_ptr, since the route shares it. The route comes
// last, so a failure before it leaves nothing behind in the endpoint.
Result<> ConnectionState::start_client(const ClientConfig& config, std::string_view server_name) {
    auto own_id = random_id(), peer_id = random_id();
    auto path = path_from(peer_);
    auto handlers = callbacks();
    auto options = settings();
    auto params = transport_params();
    // Zero means no separate limit. With a stream window of 1000 and an untrusted one of 100, the
    // peer is told 100 and the shortfall is 900, which trust(stream) grants later; with zero the
    // shortfall is 0.
    if (config.untrusted_stream_window > 0)
        params.initial_max_stream_data_bidi_local =
            std::min(config_.stream_receive_window, config.untrusted_stream_window);
    own_stream_window_shortfall_ = config_.stream_receive_window - params.initial_max_stream_data_bidi_local;
    most_handshake_bytes_ = config.most_handshake_bytes;
    ngtcp2_conn* conn = nullptr;
    QN_TRY(check(ngtcp2_conn_client_new(&conn, &peer_id, &own_id, &path, NGTCP2_PROTO_VER_V1, &handlers, &options,
                                        &params, nullptr, this)));
    // Ownership passes to conn_ before TLS starts, so a failure there still frees the ngtcp2
    // connection.
    adopt(conn);
    QN_TRY(tls_.start_client(conn, config, server_name));
    endpoint_->add_route({own_id.data, own_id.datalen}, shared_from_this());
    return {};
}

// After a Retry the client proves with its transport parameters that it saw both ids (RFC 9000, section 7.3), and its
// address counts as validated.
Result<> ConnectionState::start_server(const ServerConfig& config, const ngtcp2_pkt_hd& initial,
                                       std::optional<ngtcp2_cid> original_id) {
    auto own_id = random_id();
    auto path = path_from(peer_);
    auto handlers = callbacks();
    auto options = settings();
    // The parameters are sent once and cannot be taken back, so the small windows go in here and
    // the shortfalls record what trust() adds. An untrusted_window of zero becomes the largest
    // value, which leaves the configured windows as they are.
    auto params = transport_params(config.untrusted_window > 0 ? config.untrusted_window : UINT64_MAX);
    window_shortfall_ = config_.receive_window - params.initial_max_data;
    stream_window_shortfall_ = config_.stream_receive_window - params.initial_max_stream_data_bidi_remote;
    // is_trusted() reads window_shortfall_, so this must follow its assignment. If the untrusted
    // window is no smaller than receive_window, the connection counts as trusted from the start
    // and gets no limits.
    if (!is_trusted())
        limit_until_trusted(config, params);
    most_handshake_bytes_ = config.most_handshake_bytes;
    params.original_dcid = original_id.value_or(initial.dcid);
    params.original_dcid_present = 1;
    // After a Retry the client sends to the id that the Retry gave it, so initial.dcid is the
    // Retry's source id and the client's first choice comes from original_id.
    if (original_id) {
        params.retry_scid = initial.dcid;
        params.retry_scid_present = 1;
        options.token = initial.token;
        options.tokenlen = initial.tokenlen;
        options.token_type = NGTCP2_TOKEN_TYPE_RETRY;
    }
    ngtcp2_conn* conn = nullptr;
    // ngtcp2 allocates from memory_ here, so limit_until_trusted has to set the cap before this
    // call. A client connection passes no allocator and has no such cap.
    QN_TRY(check(ngtcp2_conn_server_new(&conn, &initial.scid, &own_id, &path, initial.version, &handlers, &options,
                                        &params, memory_.allocator(), this)));
    adopt(conn);
    QN_TRY(tls_.start_server(conn, config));
    // The client goes on using the id it chose until it learns own_id. Without the second route,
    // its next Initial under that id would look like a newcomer to the endpoint.
    for (const auto& id : {own_id, initial.dcid})
        endpoint_->add_route({id.data, id.datalen}, shared_from_this());
    return {};
}

// The peer's windows bound the bytes that it has sent, not what ngtcp2 keeps to track them when they arrive out of
// order: each gap costs some 90 bytes, in each stream's data and in the handshake's. So the peer may have only the one
// stream that a session needs, and what ngtcp2 holds for the connection has a bound of its own.
void ConnectionState::limit_until_trusted(const ServerConfig& config, ngtcp2_transport_params& params) {
    // A configured limit of 0 stays 0. With 100 configured, the peer starts with 1 stream and
    // trust() grants the other 99.
    params.initial_max_streams_bidi = std::min<std::uint64_t>(params.initial_max_streams_bidi, 1);
    params.initial_max_streams_uni = 0;
    bidi_streams_shortfall_ = config_.peer_bidi_streams - params.initial_max_streams_bidi;
    uni_streams_shortfall_ = config_.peer_uni_streams;
    memory_.limit(config.untrusted_handshake_bytes);
    untrusted_transport_bytes_ = config.untrusted_transport_bytes;
}

// Nanoseconds of steady_clock, the clock that timer_ runs on: set_timer turns such a value
// straight back into a time point.
ngtcp2_tstamp ConnectionState::timestamp() {
    return std::chrono::steady_clock::now().time_since_epoch() / 1ns;
}

// The length must be connection_id_bytes, because short packet headers do not state it and the
// endpoint decodes them with that constant.
ngtcp2_cid ConnectionState::random_id() {
    ngtcp2_cid id{.datalen = connection_id_bytes};
    fill_random({id.data, id.datalen});
    return id;
}

ngtcp2_settings ConnectionState::settings() const {
    ngtcp2_settings options;
    ngtcp2_settings_default(&options);
    options.initial_ts = timestamp();
    options.handshake_timeout = config_.idle_timeout / 1ns;
    return options;
}

ngtcp2_transport_params ConnectionState::transport_params(std::uint64_t most_window) const {
    auto stream_window = std::min(config_.stream_receive_window, most_window);
    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    params.max_idle_timeout = config_.idle_timeout / 1ns;
    params.initial_max_streams_bidi = config_.peer_bidi_streams;
    params.initial_max_streams_uni = config_.peer_uni_streams;
    params.initial_max_stream_data_bidi_local = stream_window;
    params.initial_max_stream_data_bidi_remote = stream_window;
    params.initial_max_stream_data_uni = stream_window;
    params.initial_max_data = std::min(config_.receive_window, most_window);
    return params;
}

// The path only borrows both addresses, so it must not outlive `remote` or the endpoint. The
// const_cast is there because ngtcp2's address type holds a non-const pointer.
ngtcp2_path ConnectionState::path_from(const UdpAddress& remote) const {
    auto borrow = [](const UdpAddress& address) {
        return ngtcp2_addr{const_cast<sockaddr*>(address.data()), static_cast<ngtcp2_socklen>(address.size())};
    };
    return {borrow(endpoint_->socket.address()), borrow(remote)};
}

void ConnectionState::adopt(ngtcp2_conn* conn) {
    conn_.reset(conn);
    ngtcp2_conn_set_keep_alive_timeout(conn, config_.keep_alive / 1ns);
}

void ConnectionState::receive(const Datagram& datagram) {
    // Once the connection has ended, packets no longer reach ngtcp2. The goodbye is repeated for
    // packets 1, 2, 4, 8 and so on, so 100 late packets draw 7 replies.
    if (error_) {
        if (!goodbye_.empty() && std::has_single_bit(++packets_since_goodbye_))
            endpoint_->socket.send(peer_, goodbye_, goodbye_.size());
        return;
    }
    // Uses the datagram's own source address instead of peer_, so that ngtcp2 can notice a peer
    // that has moved. Nothing is sent from here on success: the endpoint calls transmit() once per
    // batch.
    auto path = path_from(datagram.from);
    if (int status =
            ngtcp2_conn_read_pkt(conn_.get(), &path, nullptr, datagram.data.data(), datagram.data.size(), timestamp()))
        fail_with(status);
}

std::shared_ptr<StreamState> ConnectionState::open_stream() {
    std::int64_t id = 0;
    if (ngtcp2_conn_open_bidi_stream(conn_.get(), &id, nullptr) != 0)
        return nullptr;
    auto stream = add_stream(id);
    stream->window_shortfall = own_stream_window_shortfall_;
    return stream;
}

std::shared_ptr<StreamState> ConnectionState::accept_stream() {
    if (unaccepted_.empty())
        return nullptr;
    auto stream = std::move(unaccepted_.front());
    unaccepted_.pop_front();
    // A stream that is gone from streams_ closed before it was accepted, so its place is given
    // back now. error_ is tested too, because end() empties streams_ and every leftover stream
    // would then look closed.
    if (!error_ && !streams_.contains(stream->id)) {
        ngtcp2_conn_extend_max_streams_bidi(conn_.get(), 1);
        transmit();
    }
    return stream;
}

std::shared_ptr<StreamState> ConnectionState::add_stream(std::int64_t id) {
    auto stream = std::make_shared<StreamState>(id);
    streams_.emplace(id, stream);
    // ngtcp2 keeps a bare pointer, which stays valid as long as streams_ holds the stream.
    ngtcp2_conn_set_stream_user_data(conn_.get(), id, stream.get());
    // The initial stream window was fixed by the transport parameters, so a stream that appears
    // after trust() still starts small and is topped up here.
    if (is_trusted() && stream_window_shortfall_ > 0)
        ngtcp2_conn_extend_max_stream_offset(conn_.get(), id, stream_window_shortfall_);
    return stream;
}

// The peer learns of the new windows from ordinary flow-control frames.
void ConnectionState::trust() {
    if (error_ || is_trusted())
        return;
    memory_.lift();
    // Zeroing window_shortfall_ is what makes is_trusted() true, so a second call does nothing.
    // stream_window_shortfall_ keeps its value, because add_stream needs it for later streams.
    ngtcp2_conn_extend_max_offset(conn_.get(), std::exchange(window_shortfall_, 0));
    for (const auto& [id, stream] : streams_)
        ngtcp2_conn_extend_max_stream_offset(conn_.get(), id, stream_window_shortfall_);
    ngtcp2_conn_extend_max_streams_bidi(conn_.get(), std::exchange(bidi_streams_shortfall_, 0));
    ngtcp2_conn_extend_max_streams_uni(conn_.get(), std::exchange(uni_streams_shortfall_, 0));
    transmit();
}

void ConnectionState::trust(StreamState& stream) {
    if (error_ || stream.window_shortfall == 0)
        return;
    ngtcp2_conn_extend_max_stream_offset(conn_.get(), stream.id, std::exchange(stream.window_shortfall, 0));
    transmit();
}

// QUIC counts each stream byte against both the stream's window and the connection's, so both must
// grow by what was consumed.
void ConnectionState::return_credit(const StreamState& stream, std::size_t bytes) {
    if (error_)
        return;
    ngtcp2_conn_extend_max_stream_offset(conn_.get(), stream.id, bytes);
    ngtcp2_conn_extend_max_offset(conn_.get(), bytes);
    transmit();
}

void ConnectionState::stop_reading(const StreamState& stream) {
    if (!error_)
        ngtcp2_conn_shutdown_stream_read(conn_.get(), 0, stream.id, 0);
}

void ConnectionState::release() {
    if (!established_)
        return close(0, "");
    close_by_ = timestamp() + linger_time;
    transmit();
}

// The order matters: end() looks at goodbye_ to choose its timer, and it empties streams_, so the
// goodbye and the loop over the streams both come first.
void ConnectionState::close(std::uint64_t code, std::string_view reason) {
    if (error_)
        return;
    ngtcp2_ccerr goodbye;
    ngtcp2_ccerr_set_application_error(&goodbye, code, bytes_of(reason).data(), reason.size());
    say_goodbye(goodbye);
    // A reader may go on with what a peer sent before it closed, but not after a close of our own.
    for (const auto& [id, stream] : streams_) {
        auto inbound = stream->inbound.lock();
        inbound->discard();
        inbound->stop(Error("closed").within("connection lost"));
    }
    end(Error("closed"));
}

// Before its handshake is finished a connection holds nothing that its peer still needs from it.
void ConnectionState::push_out() {
    close(0, "");
    if (!established_)
        endpoint_->forget(*this);
}

void ConnectionState::fail_with(int status) {
    ngtcp2_ccerr goodbye;
    switch (status) {
    // A draining connection must not send any more, so this case says no goodbye, and the timeouts
    // and dropped attempts below say none either.
    case NGTCP2_ERR_DRAINING: return end(closed_by_peer(*ngtcp2_conn_get_ccerr(conn_.get())));
    case NGTCP2_ERR_IDLE_CLOSE:
    case NGTCP2_ERR_HANDSHAKE_TIMEOUT: return end(Error("timed out"));
    case NGTCP2_ERR_DROP_CONN:
    case NGTCP2_ERR_RETRY: return end(Error("not a valid connection attempt"));
    case NGTCP2_ERR_CRYPTO:
        ngtcp2_ccerr_set_tls_alert(&goodbye, ngtcp2_conn_get_tls_alert(conn_.get()), nullptr, 0);
        say_goodbye(goodbye);
        return end(tls_.failure());
    default:
        // The status alone does not tell of overlong handshake messages, so the flag is tested
        // before the general case.
        if (handshake_overflowed_) {
            ngtcp2_ccerr_set_transport_error(&goodbye, NGTCP2_CRYPTO_BUFFER_EXCEEDED, nullptr, 0);
            say_goodbye(goodbye);
            return end(Error("the peer's handshake messages were too long"));
        }
        ngtcp2_ccerr_set_liberr(&goodbye, status, nullptr, 0);
        say_goodbye(goodbye);
        if (memory_.is_exhausted())
            return end(Error("held too much before it was trusted"));
        return end(Error(ngtcp2_strerror(status)).within("transport error"));
    }
}

// The memory cap is lifted first, so that a spent budget cannot keep the close packet from being
// written. If no packet results, goodbye_ stays empty: receive() then stays silent and end() sets
// no waiting time.
void ConnectionState::say_goodbye(const ngtcp2_ccerr& reason) {
    memory_.lift();
    auto* packet = endpoint_->scratch.data();
    auto size = ngtcp2_conn_write_connection_close(conn_.get(), nullptr, nullptr, packet, NGTCP2_MAX_UDP_PAYLOAD_SIZE,
                                                   &reason, timestamp());
    if (size <= 0)
        return;
    // The endpoint's connections share the scratch buffer, so the packet is copied for later
    // repeats.
    goodbye_.assign(packet, packet + size);
    endpoint_->socket.send(peer_, goodbye_, goodbye_.size());
}

// A connection that said goodbye stays known a little longer, to say it again. One whose handshake is unfinished
// is forgotten at once: a stranger could otherwise hold what it cost for that time, with no place counted for it.
void ConnectionState::end(const Error& reason) {
    // The first reason stands; later failures and closes change nothing.
    if (error_)
        return;
    error_ = reason;
    auto lost = reason.within("connection lost");
    for (const auto& [id, stream] : std::exchange(streams_, {})) {
        stream->outbound.stop(lost);
        stream->inbound.lock()->stop(lost);
    }
    waiters.wake_all();
    fine_timers_.reset();
    // set_timer ignores any expiry later than the pending one, so the old one is cleared to let
    // the goodbye period replace it.
    timer_expiry_ = UINT64_MAX;
    // An expiry of 0 lies in the past, so on_timer soon runs and forgets the connection, though
    // not within this call. Otherwise a probe timeout of 100 ms keeps it known for 300 ms.
    set_timer(goodbye_.empty() || !established_ ? 0 : timestamp() + 3 * ngtcp2_conn_get_pto(conn_.get()));
}

void ConnectionState::set_timer(ngtcp2_tstamp expiry) {
    // A timer that rings too early costs less than moving it after every packet.
    if (expiry >= timer_expiry_)
        return;
    timer_expiry_ = expiry;
    timer_.expires_at(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(expiry)));
    // The handler holds a reference, so the connection lives until the wait ends. Moving the
    // expiry cancels the earlier wait, whose handler then does nothing.
    timer_.async_wait([self = shared_from_this()](asio::error_code cancelled) {
        if (!cancelled)
            self->on_timer();
    });
}

void ConnectionState::on_timer() {
    std::lock_guard lock(mutex());
    // A handler that was already queued cannot be cancelled any more. If end() has since set a
    // later expiry, that handler stops here and leaves the work to the new wait.
    if (timestamp() < timer_expiry_)
        return;
    // Cleared before transmit(), because set_timer would otherwise refuse every new expiry as
    // later than this one.
    timer_expiry_ = UINT64_MAX;
    if (error_)
        endpoint_->forget(*this);
    else
        transmit();
}

} // namespace qn::quic

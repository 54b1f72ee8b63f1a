// What stands behind an `Endpoint`: the socket, and the way from a datagram to its connection.
// `mutex` guards it and all of its connections. It lives while it has a handle or a connection.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "quic/src/admission.h"
#include "quic/src/config.h"
#include "quic/src/retry_tokens.h"
#include "quic/src/udp.h"

namespace qn::quic {

class ConnectionState;

constexpr std::size_t connection_id_bytes = 8;

class EndpointState : public std::enable_shared_from_this<EndpointState> {
public:
    EndpointState(UdpSocket udp, std::optional<ServerConfig> server);

    void start_receiving();
    void close(std::uint64_t code, std::string_view reason);
    bool is_closed() const { return closed_; }

    /// The last handle is gone: nothing more is accepted, and the socket goes with the last connection.
    void release();

    void add_route(ByteView id, std::shared_ptr<ConnectionState> connection);
    void remove_route(ByteView id);
    /// Until it is forgotten, a connection is also found by the address of its peer, which a reset comes from.
    void add_peer(const std::shared_ptr<ConnectionState>& connection);
    void forget(const ConnectionState& connection);

    std::mutex mutex;
    UdpSocket socket;
    std::deque<std::shared_ptr<ConnectionState>> unaccepted;
    WakeList acceptors;

    /// Where whoever holds the lock builds its packets.
    std::array<std::uint8_t, max_batch_bytes> scratch;

private:
    void on_datagrams(std::span<const Datagram> datagrams);
    std::shared_ptr<ConnectionState> deliver(const Datagram& datagram);
    std::shared_ptr<ConnectionState> admit(const Datagram& datagram);
    struct AddressCheck {
        bool passed;
        std::optional<ngtcp2_cid> original_id; ///< what the client chose before our Retry
    };
    AddressCheck check_address(const ngtcp2_pkt_hd& initial, const UdpAddress& from);
    void answer(const UdpAddress& to, ByteView packet);
    std::shared_ptr<ConnectionState> at_peer(const UdpAddress& peer) const;
    void remove_peer(const ConnectionState& connection, const UdpAddress& peer);
    /// The peer answered at a new address, which now counts as its own.
    void moved(const std::shared_ptr<ConnectionState>& connection, const UdpAddress& from);
    void close_socket_if_unused();

    std::optional<ServerConfig> server_;
    std::map<std::string, std::shared_ptr<ConnectionState>, std::less<>> routes_;
    std::unordered_multimap<UdpAddress, std::shared_ptr<ConnectionState>> peers_;
    std::set<const ConnectionState*> admitted_;
    std::optional<Admission> admission_;
    RetryTokens retry_tokens_;
    bool closed_ = false, released_ = false;
};

} // namespace qn::quic

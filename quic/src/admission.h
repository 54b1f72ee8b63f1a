// Which of the connections that are not yet trusted make way for a newcomer, when a newcomer must first answer a
// Retry, and when it is not let in at all. Used under the endpoint's lock.
#pragma once

#include <deque>
#include <memory>

#include "quic/src/config.h"
#include "quic/src/udp.h"

namespace qn::quic {

class ConnectionState;

class Admission {
public:
    explicit Admission(const ServerConfig& config);

    bool wants_retry();

    /// Whether `from` holds fewer than its share of the connections that have shown they receive there.
    bool has_room_for(const UdpAddress& from);

    /// Whether `from` holds fewer than its share of connections, whether they have shown it or not. Else a newcomer
    /// must show it first.
    bool takes_unproven_from(const UdpAddress& from);

    /// Pushes out the oldest that is still in its handshake, when too many are. `proven` when it came with our token.
    void admit(const std::shared_ptr<ConnectionState>& newcomer, bool proven);

    /// Pushes out the oldest that finished before it, when too many have, or the connection itself, when its address
    /// already holds its share of proven ones.
    void finished_handshake(const ConnectionState& connection);

    /// Pushes out a connection that has shown it receives at a new address, when that address already holds its share
    /// of proven ones without it.
    void moved(const ConnectionState& connection);

private:
    struct Entry {
        std::weak_ptr<ConnectionState> connection;
        bool proven; ///< receives at its address: it answered a Retry, or finished its handshake
    };
    using Pool = std::deque<Entry>; ///< oldest first

    static Pool::iterator find(Pool& pool, const ConnectionState& connection);
    void forget_the_trusted();
    std::size_t count_of(const UdpAddress& from, bool proven_only) const;
    void push_out_oldest_of(Pool& pool);

    std::size_t most_handshaking_, most_finished_, most_per_address_, retry_from_;
    Pool handshaking_, finished_;
};

} // namespace qn::quic

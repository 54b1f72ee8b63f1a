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
    bool has_room_for(const UdpAddress& from);

    /// Pushes out the oldest that is still in its handshake, when too many are.
    void admit(const std::shared_ptr<ConnectionState>& newcomer);

    /// Pushes out the oldest that finished before it, when too many have.
    void finished_handshake(const ConnectionState& connection);

private:
    using Pool = std::deque<std::weak_ptr<ConnectionState>>; ///< oldest first

    void forget_the_trusted();
    std::size_t count_of(const UdpAddress& from) const;
    void push_out_oldest_of(Pool& pool);

    std::size_t most_handshaking_, most_finished_, most_per_address_, retry_from_;
    Pool handshaking_, finished_;
};

} // namespace qn::quic

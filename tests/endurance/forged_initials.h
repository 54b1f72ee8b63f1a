// A stranger who writes its own Initial packets, as anyone can: their keys follow from the connection id that the
// client chooses (RFC 9001, section 5.2). It starts a handshake with one byte and then sends only pieces further on,
// so the host keeps them all until it gives up on the handshake. It receives at its address, so it answers a Retry
// as any client does. For the test's own thread.
#pragma once

#include "base/src/address.h"

namespace qn::test {

/// Each call is a new connection from a socket of its own, which lives as long as this does.
class ForgedInitials {
public:
    ForgedInitials();
    ForgedInitials(const ForgedInitials&) = delete;
    ~ForgedInitials();

    /// From `from`, gives the new connection's handshake data `gaps` gaps, at most as many as the host keeps.
    /// Gives whether the host asked for a Retry first.
    bool scatter_handshake(const SocketAddress& host, Ipv4 from, std::uint32_t seed, std::uint64_t gaps);

private:
    struct Sockets;
    std::unique_ptr<Sockets> sockets_;
};

} // namespace qn::test

// A stranger who writes its own Initial packets, as anyone can: their keys follow from the connection id that the
// client chooses (RFC 9001, section 5.2). It sends what the host must keep until it gives up on the handshake. It
// receives at its address, so it answers a Retry as any client does. For the test's own thread.
#pragma once

#include <span>

#include "base/src/address.h"

namespace qn::test {

/// Each call is a new connection from a socket of its own, which lives as long as this does.
class ForgedInitials {
public:
    ForgedInitials();
    ForgedInitials(const ForgedInitials&) = delete;
    ~ForgedInitials();

    /// From `from`, starts a handshake with one byte and then sends only pieces further on, which leave `gaps` gaps,
    /// at most as many as the host keeps. Gives whether the host asked for a Retry first.
    bool scatter_handshake(const SocketAddress& host, Ipv4 from, std::uint32_t seed, std::uint64_t gaps);

    /// From each of `from` in turn, sends `bytes` of a ClientHello whose header claims 2^24 - 1 bytes, in order, as
    /// fast as the host acknowledges them. Each stops early when the host no longer answers. Gives how many the host
    /// asked for a Retry first.
    std::size_t send_long_hellos(const SocketAddress& host, std::span<const Ipv4> from, std::uint64_t bytes);

private:
    struct Sockets;
    std::unique_ptr<Sockets> sockets_;
};

} // namespace qn::test

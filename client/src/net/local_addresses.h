// The addresses at which a peer may reach this computer directly.
// Runs on the caller's thread, and never waits for the network.
#pragma once

#include <limits>
#include <span>

#include "client/src/netif/adapters.h"

namespace qn::net {

/// The port that takes the most bytes on the wire, for a message checked before its endpoint has one.
constexpr std::uint16_t widest_port = std::numeric_limits<std::uint16_t>::max();

/// IPv4 only, without link-local addresses, and with the loopback ones last. Never empty.
std::vector<SocketAddress> local_addresses(std::uint16_t port);
std::vector<SocketAddress> local_addresses(std::uint16_t port, std::span<const netif::Adapter> adapters);

} // namespace qn::net

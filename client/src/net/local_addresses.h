// The addresses at which a peer may reach this computer directly.
// Runs on the caller's thread, and never waits for the network.
#pragma once

#include <span>

#include "client/src/netif/adapters.h"

namespace qn::net {

/// IPv4 only, without link-local addresses, and with the loopback ones last. Never empty.
std::vector<SocketAddress> local_addresses(std::uint16_t port);
std::vector<SocketAddress> local_addresses(std::uint16_t port, std::span<const netif::Adapter> adapters);

} // namespace qn::net

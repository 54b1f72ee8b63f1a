// The network adapters with what follows from them: flags, gateways, and which one is the default.
// Runs on the caller's thread.
#pragma once

#include <functional>
#include <span>

#include "client/src/netif/adapters.h"

namespace qn::netif {

struct Gateway {
    MacAddress mac; ///< all zero when unknown
    std::vector<Ipv4> ipv4;
    std::vector<Ipv6> ipv6;
};

struct Interface : Adapter {
    enum Flag : std::uint32_t { Up = 1, Broadcast = 2, Loopback = 4, PointToPoint = 8, Multicast = 16 };

    std::uint32_t flags;
    std::optional<Gateway> gateway;
    bool is_default; ///< holds the computer's local address

    bool reaches_a_network() const { return (flags & (Up | Loopback)) == Up; }
};

using MacLookup = std::function<std::optional<MacAddress>(const Adapter&, const IpAddress&)>;

Interface to_interface(const Adapter& adapter, const std::optional<IpAddress>& local, const MacLookup& mac_of);

/// In the system's order, and empty on any failure. May block while a gateway is asked for its MAC.
std::vector<Interface> interfaces();

Result<Interface> default_interface(std::span<const Interface> list, const std::optional<IpAddress>& local);
Result<Gateway> default_gateway(std::span<const Interface> list, const std::optional<IpAddress>& local);

/// The last address of the network of `address`: the broadcast address, in IPv4.
template <std::size_t size>
constexpr auto last_address(std::array<std::uint8_t, size> address, std::uint8_t prefix) {
    for (std::size_t bit = prefix; bit < size * 8; ++bit)
        address[bit / 8] |= 0x80 >> bit % 8;
    return address;
}

} // namespace qn::netif

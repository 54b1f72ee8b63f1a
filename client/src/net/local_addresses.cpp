#include "client/src/net/local_addresses.h"

namespace qn::net {

std::vector<SocketAddress> local_addresses(std::uint16_t port) {
    return local_addresses(port, netif::adapters());
}

std::vector<SocketAddress> local_addresses(std::uint16_t port, std::span<const netif::Adapter> adapters) {
    std::vector<SocketAddress> addresses, loopback;
    for (const auto& adapter : adapters)
        for (const auto& network : adapter.ipv4)
            if (!is_link_local(network.address))
                (is_loopback(network.address) ? loopback : addresses).push_back({network.address, port});
    if (loopback.empty())
        loopback.push_back({localhost, port});
    addresses.insert(addresses.end(), loopback.begin(), loopback.end());
    return addresses;
}

} // namespace qn::net

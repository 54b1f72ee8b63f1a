#include "client/src/netif/interfaces.h"

#include <algorithm>

namespace qn::netif {

namespace {

std::uint32_t flags_of(InterfaceType kind) {
    using enum InterfaceType;
    switch (kind) {
    case EthernetCsmacd:
    case Iso88025TokenRing:
    case Ieee80211:
    case Ieee1394: return Interface::Broadcast | Interface::Multicast;
    case Ppp:
    case Tunnel: return Interface::PointToPoint | Interface::Multicast;
    case SoftwareLoopback: return Interface::Loopback | Interface::Multicast;
    case Atm: return Interface::Broadcast | Interface::PointToPoint | Interface::Multicast;
    default: return 0;
    }
}

/// The adapter's gateways of one family, each once.
template <class Ip>
std::vector<Ip> gateways_of(const Adapter& adapter) {
    std::vector<Ip> distinct;
    for (const auto& address : adapter.gateway_addresses)
        if (const auto* ip = std::get_if<Ip>(&address); ip && std::ranges::count(distinct, *ip) == 0)
            distinct.push_back(*ip);
    return distinct;
}

std::optional<Gateway> gateway_of(const Adapter& adapter, const MacLookup& mac_of) {
    if (adapter.gateway_addresses.empty())
        return std::nullopt;
    Gateway gateway{.ipv4 = gateways_of<Ipv4>(adapter), .ipv6 = gateways_of<Ipv6>(adapter)};
    auto first_mac = [&](const auto& addresses) -> std::optional<MacAddress> {
        for (const auto& address : addresses)
            if (auto mac = mac_of(adapter, address))
                return mac;
        return std::nullopt;
    };
    gateway.mac = first_mac(gateway.ipv4).or_else([&] { return first_mac(gateway.ipv6); }).value_or(MacAddress{});
    return gateway;
}

/// Whether `matches` is true of `address` and one of the adapter's networks of the same family.
bool any_network(const Adapter& adapter, const IpAddress& address, auto matches) {
    auto any_of = [&](const auto& networks, const auto* ip) {
        return ip && std::ranges::any_of(networks, [&](const auto& network) { return matches(network, *ip); });
    };
    return any_of(adapter.ipv4, std::get_if<Ipv4>(&address)) || any_of(adapter.ipv6, std::get_if<Ipv6>(&address));
}

constexpr auto has_address = [](const auto& network, const auto& ip) { return network.address == ip; };

constexpr auto contains_address = [](const auto& network, const auto& ip) {
    return last_address(network.address, network.prefix) == last_address(ip, network.prefix);
};

} // namespace

Interface to_interface(const Adapter& adapter, const std::optional<IpAddress>& local, const MacLookup& mac_of) {
    auto flags = flags_of(adapter.kind);
    if (adapter.oper_state == OperState::Up)
        flags |= Interface::Up;
    return {adapter, flags, gateway_of(adapter, mac_of), local && any_network(adapter, *local, has_address)};
}

std::vector<Interface> interfaces() {
    auto local = local_address();
    std::vector<Interface> list;
    for (const auto& adapter : adapters())
        list.push_back(to_interface(adapter, local, neighbour_mac));
    return list;
}

Result<Interface> default_interface(std::span<const Interface> list, const std::optional<IpAddress>& local) {
    if (auto marked = std::ranges::find_if(list, &Interface::is_default); marked != list.end())
        return *marked;
    if (!local)
        return fail("Local IP address not found");
    for (const auto& candidate : list)
        if (any_network(candidate, *local, has_address))
            return candidate;
    for (const auto& candidate : list)
        if (any_network(candidate, *local, contains_address))
            return candidate;
    return fail("Default interface not found");
}

Result<Gateway> default_gateway(std::span<const Interface> list, const std::optional<IpAddress>& local) {
    auto gateway = QN_TRY(default_interface(list, local)).gateway;
    if (!gateway)
        return fail("Default Gateway not found");
    return *std::move(gateway);
}

} // namespace qn::netif

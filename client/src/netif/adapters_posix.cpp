#include "client/src/netif/adapters.h"

#include <algorithm>
#include <bit>
#include <fstream>

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include "base/src/text.h"
#include "base/src/utility.h"
#include "client/src/netif/kernel_tables.h"

namespace qn::netif {

namespace {

std::string property_path(std::string_view adapter, std::string_view property) {
    return fmt::format("/sys/class/net/{}/{}", adapter, property);
}

/// The kernel writes -1 for what it does not know.
std::optional<std::uint64_t> read_number(std::string_view adapter, std::string_view property) {
    std::int64_t number = 0;
    if (std::ifstream(property_path(adapter, property)) >> number && number >= 0)
        return number;
    return std::nullopt;
}

InterfaceType kind_of(std::string_view adapter, const sockaddr_ll* link) {
    using enum InterfaceType;
    auto has = [&](std::string_view property) { return access(property_path(adapter, property).c_str(), F_OK) == 0; };
    switch (link ? link->sll_hatype : ARPHRD_NONE) {
    case ARPHRD_ETHER: // which a wireless card also claims to be
        return has("phy80211") || has("wireless") ? Ieee80211 : EthernetCsmacd;
    case ARPHRD_LOOPBACK: return SoftwareLoopback;
    case ARPHRD_NONE:
    case ARPHRD_SIT:
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6: return Tunnel;
    default: return Other;
    }
}

Adapter to_adapter(const ifaddrs& entry) {
    constexpr std::uint64_t bits_per_megabit = 1'000'000;
    std::string_view name = entry.ifa_name;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
    Adapter adapter{.index = if_nametoindex(entry.ifa_name),
                    .kind = kind_of(name, link),
                    .mac = link ? to_mac(link->sll_addr, link->sll_halen) : std::nullopt,
                    .oper_state = entry.ifa_flags & IFF_RUNNING ? OperState::Up : OperState::Down,
                    .mtu = read_number(name, "mtu")};
    adapter.name = adapter.friendly_name = to_valid_utf8(name);
    if (auto megabits = read_number(name, "speed"))
        adapter.transmit_speed = adapter.receive_speed = *megabits * bits_per_megabit;
    auto received = read_number(name, "statistics/rx_bytes"), sent = read_number(name, "statistics/tx_bytes");
    if (received && sent)
        adapter.statistics = {*received, *sent, std::chrono::system_clock::now()};
    return adapter;
}

Ipv4 ipv4_in(const sockaddr* address) {
    return std::bit_cast<Ipv4>(reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
}

Ipv6 ipv6_in(const sockaddr* address) {
    return std::bit_cast<Ipv6>(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
}

std::uint8_t prefix_of(const auto& mask) {
    std::uint8_t prefix = 0;
    for (auto octet : mask)
        prefix += std::popcount(octet);
    return prefix;
}

void add_network(Adapter& adapter, const ifaddrs& entry) {
    if (entry.ifa_addr->sa_family == AF_INET)
        adapter.ipv4.push_back({ipv4_in(entry.ifa_addr), prefix_of(ipv4_in(entry.ifa_netmask))});
    if (entry.ifa_addr->sa_family == AF_INET6)
        adapter.ipv6.push_back({ipv6_in(entry.ifa_addr), prefix_of(ipv6_in(entry.ifa_netmask)),
                                reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr)->sin6_scope_id});
}

} // namespace

std::vector<Adapter> adapters() {
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0)
        return {};
    Owned<ifaddrs, freeifaddrs> entries(first);

    // Every link comes before the first address. The kernel finds an alias such as "eth0:1" under its link's index.
    std::vector<Adapter> list;
    auto find = [&](std::uint32_t index) { return std::ranges::find(list, index, &Adapter::index); };
    for (const auto* entry = first; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family == AF_PACKET)
            list.push_back(to_adapter(*entry));
        else if (auto owner = find(if_nametoindex(entry->ifa_name)); owner != list.end() && entry->ifa_netmask)
            add_network(*owner, *entry);
    }
    for (const auto& route : default_routes())
        if (auto owner = find(route.adapter_index); owner != list.end())
            owner->gateway_addresses.push_back(route.gateway);
    return list;
}

} // namespace qn::netif

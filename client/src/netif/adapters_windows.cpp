#include "client/src/netif/adapters.h"

#include <bit>

#include <winsock2.h>
#include <ws2ipdef.h>

#include <iphlpapi.h>

#include "base/src/text.h"
#include "base/src/wide.h"

namespace qn::netif {

namespace {

/// The first record heads the chain; the others only make room. Empty on failure.
std::vector<IP_ADAPTER_ADDRESSES> read_adapter_chain() {
    constexpr std::size_t usually_enough = 34;
    constexpr int most_calls = 4;
    constexpr auto record_size = sizeof(IP_ADAPTER_ADDRESSES);
    std::vector<IP_ADAPTER_ADDRESSES> buffer(usually_enough);
    for (int call = 0; call < most_calls; ++call) {
        auto size = static_cast<ULONG>(buffer.size() * record_size);
        auto status = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_GATEWAYS, nullptr, buffer.data(), &size);
        if (status == NO_ERROR)
            return buffer;
        if (status != ERROR_BUFFER_OVERFLOW)
            break;
        buffer.resize((size + record_size - 1) / record_size);
    }
    return {};
}

template <class Address, ADDRESS_FAMILY family>
const Address* address_as(const SOCKET_ADDRESS& address) {
    bool fits = address.lpSockaddr && address.iSockaddrLength >= static_cast<INT>(sizeof(Address));
    return fits && address.lpSockaddr->sa_family == family ? reinterpret_cast<Address*>(address.lpSockaddr) : nullptr;
}

constexpr auto as_ipv4 = address_as<sockaddr_in, AF_INET>;
constexpr auto as_ipv6 = address_as<sockaddr_in6, AF_INET6>;

std::vector<IpAddress> addresses_in(const auto* chain) {
    std::vector<IpAddress> addresses;
    for (; chain; chain = chain->Next) {
        if (const auto* v4 = as_ipv4(chain->Address))
            addresses.emplace_back(std::bit_cast<Ipv4>(v4->sin_addr));
        else if (const auto* v6 = as_ipv6(chain->Address))
            addresses.emplace_back(std::bit_cast<Ipv6>(v6->sin6_addr));
    }
    return addresses;
}

void add_network(Adapter& adapter, const IP_ADAPTER_UNICAST_ADDRESS& entry) {
    auto prefix = entry.OnLinkPrefixLength;
    if (const auto* v4 = as_ipv4(entry.Address); v4 && prefix <= 32)
        adapter.ipv4.push_back({std::bit_cast<Ipv4>(v4->sin_addr), prefix});
    if (const auto* v6 = as_ipv6(entry.Address); v6 && prefix <= 128)
        adapter.ipv6.push_back({.address = std::bit_cast<Ipv6>(v6->sin6_addr),
                                .prefix = prefix,
                                .scope_id = v6->sin6_scope_id,
                                .deprecated = entry.DadState == IpDadStateDeprecated,
                                .temporary = entry.SuffixOrigin == IpSuffixOriginRandom,
                                .tentative = entry.DadState == IpDadStateTentative,
                                .duplicate = entry.DadState == IpDadStateDuplicate});
}

OperState oper_state_of(IF_OPER_STATUS status) {
    using enum OperState;
    constexpr std::array by_status{Unknown, Up, Down, Testing, Unknown, Dormant, NotPresent, LowerLayerDown};
    auto index = static_cast<std::size_t>(status);
    return index < by_status.size() ? by_status[index] : Unknown;
}

std::optional<std::uint64_t> known_speed(std::uint64_t speed) {
    return speed == UINT64_MAX ? std::nullopt : std::optional(speed);
}

std::optional<InterfaceStats> statistics_of(std::uint32_t index) {
    MIB_IF_ROW2 row{.InterfaceIndex = index};
    if (GetIfEntry2(&row) != NO_ERROR)
        return std::nullopt;
    return InterfaceStats{row.InOctets, row.OutOctets, std::chrono::system_clock::now()};
}

Adapter to_adapter(const IP_ADAPTER_ADDRESSES& record) {
    Adapter adapter{.index = record.IfIndex,
                    .luid = record.Luid.Value,
                    .name = to_valid_utf8(record.AdapterName),
                    .friendly_name = narrow(record.FriendlyName),
                    .description = narrow(record.Description),
                    .kind = InterfaceType{record.IfType},
                    .mac = to_mac(record.PhysicalAddress, record.PhysicalAddressLength),
                    .oper_state = oper_state_of(record.OperStatus),
                    .transmit_speed = known_speed(record.TransmitLinkSpeed),
                    .receive_speed = known_speed(record.ReceiveLinkSpeed),
                    .gateway_addresses = addresses_in(record.FirstGatewayAddress),
                    .dns_servers = addresses_in(record.FirstDnsServerAddress),
                    .mtu = record.Mtu,
                    .statistics = statistics_of(record.IfIndex),
                    .dhcp_enabled = (record.Flags & IP_ADAPTER_DHCP_ENABLED) != 0};
    for (const auto* entry = record.FirstUnicastAddress; entry; entry = entry->Next)
        add_network(adapter, *entry);
    return adapter;
}

std::optional<MacAddress> mac_from_table(const Adapter& adapter, const IpAddress& neighbour) {
    // Not every IP Helper library has it, and importing it would keep this library from loading there.
    static const auto get_entry = [] {
        HMODULE library = GetModuleHandleA("iphlpapi.dll");
        return std::bit_cast<decltype(&GetIpNetEntry2)>(library ? GetProcAddress(library, "GetIpNetEntry2") : nullptr);
    }();
    MIB_IPNET_ROW2 row{};
    row.InterfaceLuid.Value = adapter.luid;
    if (const auto* ip = std::get_if<Ipv4>(&neighbour))
        row.Address.Ipv4 = {.sin_family = AF_INET, .sin_addr = std::bit_cast<in_addr>(*ip)};
    else
        row.Address.Ipv6 = {.sin6_family = AF_INET6, .sin6_addr = std::bit_cast<in6_addr>(std::get<Ipv6>(neighbour))};
    if (!get_entry || get_entry(&row) != NO_ERROR)
        return std::nullopt;
    return to_mac(row.PhysicalAddress, row.PhysicalAddressLength);
}

std::optional<MacAddress> mac_from_arp(Ipv4 source, Ipv4 neighbour) {
    // Windows wants room for two whole ULONGs, whatever length it is told.
    std::array<ULONG, 2> answer{};
    ULONG length = sizeof(MacAddress);
    if (SendARP(std::bit_cast<IPAddr>(neighbour), std::bit_cast<IPAddr>(source), answer.data(), &length) != NO_ERROR)
        return std::nullopt;
    return to_mac(answer.data(), length);
}

} // namespace

std::vector<Adapter> adapters() {
    auto chain = read_adapter_chain();
    std::vector<Adapter> list;
    for (const auto* record = chain.empty() ? nullptr : chain.data(); record; record = record->Next)
        list.push_back(to_adapter(*record));
    return list;
}

std::optional<MacAddress> neighbour_mac(const Adapter& adapter, const IpAddress& neighbour) {
    auto mac = mac_from_table(adapter, neighbour);
    if (const auto* ip = std::get_if<Ipv4>(&neighbour); ip && !mac && !adapter.ipv4.empty())
        return mac_from_arp(adapter.ipv4.front().address, *ip);
    return mac;
}

} // namespace qn::netif

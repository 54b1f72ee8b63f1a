// The computer's network adapters, as the system reports them.
// Runs on the caller's thread.
#pragma once

#include <chrono>
#include <cstring>
#include <optional>

#include "base/src/address.h"

namespace qn::netif {

using IpAddress = std::variant<Ipv4, Ipv6>;

/// The IANA's interface types. It also holds the numbers that have no name here.
enum class InterfaceType : std::uint32_t {
    Other = 1,
    EthernetCsmacd = 6,
    Iso88025TokenRing = 9,
    Fddi = 15,
    BasicIsdn = 20,
    PrimaryIsdn = 21,
    Ppp = 23,
    SoftwareLoopback = 24,
    Ethernet3Mbit = 26,
    Slip = 28,
    Atm = 37,
    Modem = 48,
    PropVirtual = 53,
    FastEther = 62,
    Isdn = 63,
    FastEtherFx = 69,
    Ieee80211 = 71,
    Adsl = 94,
    Radsl = 95,
    Sdsl = 96,
    Vdsl = 97,
    IpOverAtm = 114,
    GigabitEthernet = 117,
    Tunnel = 131,
    Msdsl = 143,
    Ieee1394 = 144,
    Ieee80216Wman = 237,
    WwanPp = 243,
    WwanPp2 = 244,
};

enum class OperState { Unknown, NotPresent, Down, LowerLayerDown, Testing, Dormant, Up };

struct Ipv4Network {
    Ipv4 address;
    std::uint8_t prefix;
};

struct Ipv6Network {
    Ipv6 address;
    std::uint8_t prefix;
    std::uint32_t scope_id;
    bool deprecated, temporary, tentative, duplicate;
};

struct InterfaceStats {
    std::uint64_t received_bytes, sent_bytes;
    std::chrono::system_clock::time_point read_at;
};

struct Adapter {
    std::uint32_t index;
    std::uint64_t luid; ///< Windows only
    std::string name, friendly_name, description;
    InterfaceType kind;
    std::optional<MacAddress> mac;
    std::vector<Ipv4Network> ipv4;
    std::vector<Ipv6Network> ipv6;
    OperState oper_state;
    std::optional<std::uint64_t> transmit_speed, receive_speed; ///< bits per second
    std::vector<IpAddress> gateway_addresses, dns_servers;
    std::optional<std::uint32_t> mtu;
    std::optional<InterfaceStats> statistics;
    bool dhcp_enabled;
};

/// A link-layer address, when it has the length of a MAC.
inline std::optional<MacAddress> to_mac(const void* bytes, std::size_t length) {
    MacAddress mac;
    if (length != mac.size())
        return std::nullopt;
    std::memcpy(mac.data(), bytes, length);
    return mac;
}

/// In the system's order, and empty on any failure. Never waits for the network.
std::vector<Adapter> adapters();

/// The MAC of a neighbour on the adapter's link. Windows may take seconds to ask for one that it does not know.
std::optional<MacAddress> neighbour_mac(const Adapter& adapter, const IpAddress& neighbour);

/// The address that outgoing traffic would come from. Nothing is sent.
std::optional<IpAddress> local_address();

} // namespace qn::netif

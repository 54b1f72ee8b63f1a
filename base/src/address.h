// IP addresses and ports as plain values, free of the system's socket headers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/src/error.h"
#include "base/src/task.h"

namespace qn {

/// In network order: the first octet first.
using Ipv4 = std::array<std::uint8_t, 4>;
using Ipv6 = std::array<std::uint8_t, 16>;
using MacAddress = std::array<std::uint8_t, 6>;

constexpr Ipv4 any_ipv4{0, 0, 0, 0};
constexpr Ipv4 localhost{127, 0, 0, 1};

constexpr bool is_loopback(Ipv4 ip) {
    return ip[0] == 127;
}

constexpr bool is_link_local(Ipv4 ip) {
    return ip[0] == 169 && ip[1] == 254;
}

struct SocketAddress {
    std::variant<Ipv4, Ipv6> ip;
    std::uint16_t port = 0;

    bool operator==(const SocketAddress&) const = default;
};

/// "192.168.1.20"
std::string to_string(Ipv4 ip);

/// "192.168.1.20:4433" or "[::1]:4433"
std::string format_as(const SocketAddress& address);

/// Every address of a name, in the resolver's order. An address literal needs no lookup.
Task<Result<std::vector<SocketAddress>>> resolve(std::string host, std::uint16_t port);

} // namespace qn

// What the app reports to the service's API, so that it can tell which computers share a network.
// Runs on the caller's thread.
#pragma once

#include "client/src/netif/interfaces.h"

namespace qn {

struct NetworkCard {
    std::string mac; ///< "aa:bb:cc:dd:ee:ff"
    std::string ipv4;
    std::uint8_t prefix;
    bool wired;

    bool operator==(const NetworkCard&) const = default;
};

struct NetworkInfo {
    std::vector<NetworkCard> cards;
    std::optional<std::string> gateway_mac;
};

/// May block while the gateway is asked for its MAC.
NetworkInfo network_info();
NetworkInfo network_info_of(std::span<const netif::Interface> interfaces, const std::optional<netif::IpAddress>& local);

std::string format_mac(const MacAddress& mac);

} // namespace qn

// What the app reports to the service's API, so that it can tell which computers share a network.
// Runs on the caller's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

NetworkInfo network_info();

} // namespace qn

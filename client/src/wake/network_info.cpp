#include "client/src/wake/network_info.h"

namespace qn {

namespace {

bool names_one_card(const MacAddress& mac) {
    return mac != MacAddress{} && mac != MacAddress{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

} // namespace

NetworkInfo network_info() {
    return network_info_of(netif::interfaces(), netif::local_address());
}

NetworkInfo network_info_of(std::span<const netif::Interface> interfaces,
                            const std::optional<netif::IpAddress>& local) {
    NetworkInfo info;
    for (const auto& card : interfaces) {
        if (!card.reaches_a_network() || !card.mac || !names_one_card(*card.mac))
            continue;
        bool wired = card.kind == netif::InterfaceType::EthernetCsmacd;
        for (auto [address, prefix] : card.ipv4)
            if (!is_loopback(address) && !is_link_local(address))
                info.cards.push_back({format_mac(*card.mac), to_string(address), prefix, wired});
    }
    if (auto gateway = netif::default_gateway(interfaces, local); gateway && names_one_card(gateway->mac))
        info.gateway_mac = format_mac(gateway->mac);
    return info;
}

std::string format_mac(const MacAddress& mac) {
    return fmt::format("{:02x}", fmt::join(mac, ":"));
}

} // namespace qn

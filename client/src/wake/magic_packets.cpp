#include "client/src/wake/magic_packets.h"

#include <thread>

#include <asio/ip/udp.hpp>

#include "base/src/bytes.h"
#include "base/src/runtime.h"
#include "client/src/netif/interfaces.h"

namespace qn {

namespace {

using asio::ip::address_v4;
using asio::ip::udp;

constexpr int rounds = 3;
constexpr auto pause_between_rounds = 300ms;
constexpr std::array<std::uint16_t, 2> wake_ports{9, 7};

/// The longer prefixes leave no room for a broadcast address.
constexpr std::uint8_t longest_prefix = 30;

std::vector<netif::Ipv4Network> broadcast_networks() {
    std::vector<netif::Ipv4Network> networks;
    for (const auto& card : netif::interfaces())
        for (auto network : card.ipv4)
            if (card.reaches_a_network() && !is_link_local(network.address) && network.prefix <= longest_prefix)
                networks.push_back(network);
    return networks;
}

Bytes magic_packet(const MacAddress& mac) {
    constexpr int copies = 16;
    Bytes packet(mac.size(), 0xFF);
    for (int copy = 0; copy < copies; ++copy)
        append(packet, mac);
    return packet;
}

// The source address is what makes the limited broadcast leave through that network's card.
std::size_t broadcast_on(netif::Ipv4Network network, std::span<const MacAddress> macs) {
    udp::socket socket(lib::core_runtime().transport);
    asio::error_code error;
    socket.open(udp::v4(), error);
    if (!error)
        socket.bind({address_v4(network.address), 0}, error);
    if (!error)
        socket.set_option(udp::socket::broadcast(true), error);
    if (error)
        return 0;

    address_v4 directed(netif::last_address(network.address, network.prefix));
    std::size_t sent = 0;
    for (const auto& mac : macs) {
        auto packet = magic_packet(mac);
        for (const auto& destination : {directed, address_v4::broadcast()}) {
            for (auto port : wake_ports) {
                socket.send_to(asio::buffer(packet), {destination, port}, 0, error);
                sent += !error;
            }
        }
    }
    return sent;
}

} // namespace

std::size_t send_magic_packets(std::span<const MacAddress> macs) {
    auto networks = broadcast_networks();
    std::size_t sent = 0;
    for (int round = 0; round < rounds; ++round) {
        if (round > 0)
            std::this_thread::sleep_for(pause_between_rounds);
        for (auto network : networks)
            sent += broadcast_on(network, macs);
    }
    return sent;
}

} // namespace qn

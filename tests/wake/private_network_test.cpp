#include <algorithm>

#include "tests/wake/private_network.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "client/src/wake/network_info.h"
#include "client/src/wake/wake.h"
#include "tests/support/session/scene.h"

namespace qn::test {
namespace {

using asio::ip::udp;

/// Hears only what is sent to exactly this address and port.
class Listener {
public:
    Listener(const char* address, std::uint16_t port) : socket_(context_, {asio::ip::make_address(address), port}) {}

    /// Each datagram as its sender's address and its bytes.
    std::vector<std::pair<std::string, Bytes>> heard(std::size_t count) {
        std::vector<std::pair<std::string, Bytes>> datagrams;
        while (datagrams.size() < count && eventually([this] { return socket_.available() > 0; })) {
            Bytes bytes(200);
            udp::endpoint sender;
            bytes.resize(socket_.receive_from(asio::buffer(bytes), sender));
            datagrams.emplace_back(sender.address().to_string(), bytes);
        }
        return datagrams;
    }

private:
    asio::io_context context_;
    udp::socket socket_;
};

std::pair<std::string, Bytes> packet_for(std::string_view mac) {
    auto packet = hex("FF FF FF FF FF FF");
    while (packet.size() < 102)
        append(packet, hex(mac));
    return {"192.168.77.20", packet};
}

TEST_F(PrivateNetwork, ItsConnectedCardsAreReported) {
    auto cards = network_info().cards;
    EXPECT_EQ(cards.size(), 2U);
    EXPECT_EQ(std::ranges::count(cards, NetworkCard{"02:00:00:00:00:20", "192.168.77.20", 22, true}), 1);

    auto gateway = must(netif::default_gateway(netif::interfaces(), netif::local_address()));
    EXPECT_EQ(gateway.ipv4, (std::vector<Ipv4>{{192, 168, 77, 1}}));
}

TEST_F(PrivateNetwork, AWakeRequestMakesAHostBroadcastThreeRounds) {
    Listener listeners[]{{"192.168.79.255", 9}, {"192.168.79.255", 7}, {"255.255.255.255", 9}, {"255.255.255.255", 7}};
    LogCapture log;
    Scene scene;
    scene.server.edit_outgoing([](ServerToPeer& message) {
        if (auto* order = std::get_if<ServerToPeer::Wake>(&message.value))
            order->macs.push_back({2, 0, 0, 0, 0, 9});
    });
    scene.start_host();
    auto start = Clock::now();
    EXPECT_EQ(wake(scene.server.info(), "0a:1b:2c:3d:4e:5f").value(), 1U);

    EXPECT_EQ(log.wait_for("Wake-on-LAN"), "qn_client::host: sent Wake-on-LAN packets computers=2 packets=24");
    EXPECT_GE(Clock::now() - start, 550ms);
    auto first = packet_for("0A 1B 2C 3D 4E 5F"), second = packet_for("02 00 00 00 00 09");
    for (auto& listener : listeners)
        ASSERT_EQ(listener.heard(6), (std::vector{first, second, first, second, first, second}));
}

} // namespace
} // namespace qn::test

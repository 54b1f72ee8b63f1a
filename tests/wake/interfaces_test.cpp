#include <map>

#include "client/src/net/local_addresses.h"
#include "client/src/wake/network_info.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

using namespace netif;
using enum InterfaceType;

constexpr MacAddress card_mac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
constexpr MacAddress all_ones{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Ipv4 home{192, 168, 1, 20}, router{192, 168, 1, 1}, second_router{192, 168, 1, 2};
constexpr Ipv6 home6{0xFD, 0, 0, 0, 0, 0, 0, 1, 9}, router6{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 1};

using Neighbours = std::map<IpAddress, MacAddress>;

Adapter card(InterfaceType kind, std::vector<Ipv4Network> networks, std::optional<MacAddress> mac = card_mac) {
    return {.kind = kind, .mac = mac, .ipv4 = std::move(networks), .oper_state = OperState::Up};
}

Adapter unplugged(Adapter adapter) {
    adapter.oper_state = OperState::Down;
    return adapter;
}

std::vector<Interface> interfaces_of(const std::vector<Adapter>& adapters, std::optional<IpAddress> local = {},
                                     const Neighbours& known = {}) {
    auto mac_of = [&](const Adapter&, const IpAddress& ip) {
        return known.contains(ip) ? std::optional(known.at(ip)) : std::nullopt;
    };
    std::vector<Interface> list;
    for (const auto& adapter : adapters)
        list.push_back(to_interface(adapter, local, mac_of));
    return list;
}

TEST(Interfaces, FlagsFollowFromKindAndState) {
    struct Case {
        InterfaceType kind;
        std::uint32_t flags;
    };
    for (auto [kind, flags] : {Case{Ieee80211, 18}, Case{Tunnel, 24}, Case{SoftwareLoopback, 20}, Case{Atm, 26},
                               Case{GigabitEthernet, 0}, Case{InterfaceType{999}, 0}}) {
        auto list = interfaces_of({card(kind, {}), unplugged(card(kind, {}))});
        EXPECT_EQ(std::pair(list[0].flags, list[1].flags), std::pair(flags + 1, flags)) << std::to_underlying(kind);
    }
}

TEST(Interfaces, GatewayHasTheFirstKnownMacWithIpv4First) {
    auto adapter = card(EthernetCsmacd, {{home, 24}});
    EXPECT_FALSE(interfaces_of({adapter})[0].gateway);

    adapter.gateway_addresses = {router6, router, second_router, router};
    auto gateway = [&](const Neighbours& known) { return interfaces_of({adapter}, {}, known)[0].gateway.value(); };
    EXPECT_EQ(gateway({}).ipv4, (std::vector{router, second_router}));
    EXPECT_EQ(gateway({}).ipv6, std::vector<Ipv6>{router6});
    EXPECT_EQ(gateway({}).mac, MacAddress{});
    EXPECT_EQ(gateway({{router6, {6}}}).mac, MacAddress{6});
    EXPECT_EQ(gateway({{router6, {6}}, {second_router, {2}}}).mac, MacAddress{2});
    EXPECT_EQ(gateway({{router, {1}}, {second_router, {2}}}).mac, MacAddress{1});
}

TEST(Interfaces, DefaultHoldsTheLocalAddressOrElseItsNetwork) {
    std::vector<Adapter> adapters{{.name = "wide", .ipv4 = {{{192, 168, 0, 7}, 23}}},
                                  {.name = "exact", .ipv4 = {{home, 24}}},
                                  {.name = "six", .ipv6 = {{home6, 64}}}};
    auto choose = [&](std::optional<IpAddress> marked, std::optional<IpAddress> local) {
        auto found = default_interface(interfaces_of(adapters, marked), local);
        return found ? found->name : found.error().text();
    };
    EXPECT_EQ(choose(home, {}), "exact");
    EXPECT_EQ(choose(home6, home), "six");
    EXPECT_EQ(choose({}, home), "exact");
    EXPECT_EQ(choose({}, Ipv4{192, 168, 1, 255}), "wide");
    EXPECT_EQ(choose({}, Ipv6{0xFD, 0, 0, 0, 0, 0, 0, 1, 0xFF}), "six");
    EXPECT_EQ(choose({}, Ipv4{192, 168, 2, 0}), "Default interface not found");
    EXPECT_EQ(choose({}, {}), "Local IP address not found");
    EXPECT_EQ(error_of(default_gateway(interfaces_of(adapters), home)), "Default Gateway not found");
}

TEST(NetworkInfo, ListsEachUsableAddressOfThePhysicalCards) {
    auto list = interfaces_of({
        card(EthernetCsmacd, {{home, 24}, {{169, 254, 3, 4}, 16}, {{127, 0, 0, 2}, 8}, {{10, 0, 0, 5}, 8}}),
        card(Ieee80211, {{{192, 168, 1, 21}, 24}}, MacAddress{2}),
        unplugged(card(EthernetCsmacd, {{home, 24}})),
        card(SoftwareLoopback, {{home, 24}}),
        card(Tunnel, {{home, 24}}, std::nullopt),
        card(EthernetCsmacd, {{home, 24}}, MacAddress{}),
        card(EthernetCsmacd, {{home, 24}}, all_ones),
    });
    EXPECT_EQ(network_info_of(list, home).cards,
              (std::vector<NetworkCard>{{"0a:1b:2c:3d:4e:5f", "192.168.1.20", 24, true},
                                        {"0a:1b:2c:3d:4e:5f", "10.0.0.5", 8, true},
                                        {"02:00:00:00:00:00", "192.168.1.21", 24, false}}));
}

TEST(NetworkInfo, NamesTheGatewayOnlyWhenItsMacIsKnown) {
    auto adapter = card(EthernetCsmacd, {{home, 24}});
    adapter.gateway_addresses = {router};
    auto reported = [&](std::optional<IpAddress> local, const Neighbours& known) {
        return network_info_of(interfaces_of({adapter}, local, known), local).gateway_mac;
    };
    EXPECT_EQ(reported(home, {{router, card_mac}}), "0a:1b:2c:3d:4e:5f");
    EXPECT_FALSE(reported({}, {{router, card_mac}}));
    EXPECT_FALSE(reported(home, {{router, all_ones}}));
    EXPECT_FALSE(reported(home, {}));
}

TEST(LocalAddresses, AreIpv4WithLoopbackLastAndNeverEmpty) {
    auto listed = [](const std::vector<Adapter>& adapters) {
        return fmt::format("{}", fmt::join(net::local_addresses(50000, adapters), " "));
    };
    EXPECT_EQ(listed({card(SoftwareLoopback, {{{127, 0, 0, 2}, 8}}), unplugged(card(EthernetCsmacd, {{home, 24}})),
                      card(Ieee80211, {{home, 24}})}),
              "192.168.1.20:50000 192.168.1.20:50000 127.0.0.2:50000");
    EXPECT_EQ(listed({{.ipv4 = {{{169, 254, 3, 4}, 16}}, .ipv6 = {{home6, 64}}}}), "127.0.0.1:50000");
    EXPECT_EQ(net::local_addresses(9).back(), (SocketAddress{localhost, 9}));
}

} // namespace
} // namespace qn::test

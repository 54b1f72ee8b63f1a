// Anyone who knows a host's address can complete the handshake, and then send what they like.
#include <iostream>

#include "proto/src/tls.h"
#include "quic/src/udp.h"
#include "testkit/src/simulated_link.h"
#include "tests/endurance/forged_frames.h"
#include "tests/endurance/forged_initials.h"
#include "tests/endurance/scattered_pieces.h"
#include "tests/endurance/usage.h"
#include "tests/support/session/scripted_peer.h"

namespace qn::test {
namespace {

namespace tls = proto::tls;

constexpr std::size_t stranger_count = 200;

/// Each on an address of its own, 127.0.`block`.x.
std::vector<quic::Endpoint> bind_strangers(std::size_t count, std::uint8_t block) {
    std::vector<quic::Endpoint> endpoints;
    for (std::size_t i = 0; i < count; ++i)
        endpoints.push_back(
            must(quic::Endpoint::bind(std::nullopt, {127, 0, block, static_cast<std::uint8_t>(1 + i)})));
    return endpoints;
}

struct Strangers : testing::Test, Scene {
    struct Stranger {
        quic::Connection connection;
        quic::BiStream stream;
    };

    Strangers() {
        server.edit_outgoing([this](ServerToPeer& message) {
            if (const auto* info = std::get_if<ServerToPeer::PeerInfo>(&message.value))
                announced.put(*info);
        });
        establish();
        target = announced.take();
    }

    ~Strangers() override { server.stop(); }

    // One address gets only a few places until its strangers are sent away, so they come from many.
    void intrude(Bytes bytes) {
        auto config = must(tls::client_config(target.cert_sha256, tls::peer_alpn));
        const auto& from = addresses[strangers.size() % addresses.size()];
        auto connection = must(from.connect(config, {localhost, target.host_addrs.at(0).port}, tls::server_name));
        auto& stranger = strangers.emplace_back(connection, must(await(connection.open_bi())));
        must(await(stranger.stream.send.write_all(std::move(bytes))));
    }

    void expect_the_session_to_work() {
        viewer->send_clipboard("there");
        EXPECT_EQ(host_app->clipboard.take(), "there");
        host->send_clipboard("back");
        EXPECT_EQ(viewer_app->clipboard.take(), "back");
    }

    void expect_a_newcomer_to_get_in() {
        expect_the_session_to_work();
        ScriptedViewer newcomer(*this);
        newcomer.open();
        EXPECT_EQ(host_app->connected.take().session_id, newcomer.host.session_id);
    }

    Inbox<ServerToPeer::PeerInfo> announced;
    ServerToPeer::PeerInfo target;
    std::vector<quic::Endpoint> addresses = bind_strangers(stranger_count / 3, 5);
    std::vector<Stranger> strangers;
};

TEST_F(Strangers, DisturbNoSessionAndAreAllSentAway) {
    auto guessed_hello = hex("4C000000 00 09");
    append(guessed_hello, bytes_of(target.session_id));
    guessed_hello.resize(4 + 0x4C);
    std::array openings{Bytes(),         hex("01"),          hex("00000000"), hex("00000001"),
                        hex("FFFFFFFF"), hex("01000000 06"), guessed_hello};
    for (std::uint32_t i = 0; i < stranger_count; ++i) {
        intrude(i % 2 == 0 ? openings[i / 2 % openings.size()] : noise(i * 100, i));
        expect_the_session_to_work();
    }

    // In steps that the viewer does not take for a silent host.
    for (int step = 0; step < 5; ++step) {
        Clock::advance(5s);
        expect_the_session_to_work();
    }
    for (const auto& stranger : strangers)
        EXPECT_EQ(await(stranger.connection.closed()).text(), "closed by peer: 0");
    expect_the_session_to_work();
    EXPECT_TRUE(host_app->connected.empty() && host_app->ended.empty() && host_app->errors.empty());
}

TEST_F(Strangers, ALengthAloneCostsLittleMemory) {
    auto allocated = allocated_bytes(), resident = resident_bytes();
    if (!allocated)
        GTEST_SKIP() << "no figures for memory here";
    for (std::size_t i = 0; i < stranger_count; ++i) {
        intrude(hex("00000001"));
        expect_the_session_to_work();
    }
    // Both ends of each connection are in this process. Windows charges for what is allocated, touched or not.
    EXPECT_LT(resident_bytes().value_or(0), resident.value_or(0) + stranger_count * (512 << 10));
    EXPECT_LT(*allocated_bytes(), *allocated + stranger_count * (2 << 20));
}

// Until it is stuck: the host reads no further, or has sent the stranger away.
Task<> send_for_ever(quic::SendStream send, std::uint32_t seed) {
    for (std::uint32_t piece = 0;; ++piece)
        if (!co_await send.write_all(noise(64 << 10, seed + piece)))
            co_return;
}

// On a further stream, once the host allows one.
Task<> open_and_send_for_ever(quic::Connection connection, std::uint32_t seed) {
    if (auto stream = co_await connection.open_bi())
        co_await send_for_ever(std::move(stream->send), seed);
}

// What no event announces: the process holds as much as it will.
std::size_t settled_allocation() {
    auto last = allocated_bytes().value_or(0);
    auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually([&] {
        auto now = allocated_bytes().value_or(0);
        if (now > last + (256 << 10) || now + (256 << 10) < last) {
            last = now;
            since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since > 500ms;
    }));
    return last;
}

std::size_t growth_since(std::size_t before) {
    auto now = settled_allocation();
    std::cout << "grown by " << (static_cast<double>(now) - static_cast<double>(before)) / (1 << 20) << " MiB\n";
    return now > before ? now - before : 0;
}

struct Hoarders : Strangers {
    static constexpr std::size_t direct_count = 96, relayed_count = 8, junk_streams = 3;
    static constexpr std::size_t most_per_stranger = 1 << 20, most_in_all = 64 << 20;

    /// A length that the host should refuse, or a short one whose body is never finished.
    static Bytes opening(std::size_t i) {
        auto bytes = i % 2 == 0 ? hex("FFFFFF00") : hex("60EA0000");
        append(bytes, noise(59'000, i));
        return bytes;
    }

    // Each from an address of its own, since one address gets only a few places.
    void hoard_directly(std::size_t i) {
        auto config = must(tls::client_config(target.cert_sha256, tls::peer_alpn));
        auto connection = must(hoarders.at(i).connect(config, link.lead_to(target.host_addrs.at(0)), tls::server_name));
        auto hello = must(await(connection.open_bi()));
        must(await(hello.send.write_all(opening(i))));
        if (i % 2 == 0)
            writers.emplace_back(spawn(send_for_ever(std::move(hello.send), i)));
        for (std::size_t stream = 0; stream < junk_streams; ++stream)
            writers.emplace_back(spawn(open_and_send_for_ever(connection, i * 10 + stream)));
        held.push_back(connection);
    }

    // A viewer that the host let in, but whose relay stream carries no true opening message.
    void hoard_through_the_relay(std::size_t i) {
        auto& stranger = relayed.emplace_back(std::make_unique<ScriptedViewer>(*this));
        stranger->connection.reset();
        stranger->stream.reset();
        auto relay =
            must(await(net::join_relay(stranger->link->connection, stranger->host.session_id, stranger->host.secret)));
        server.host(remote_id)->send({ServerToPeer::StartRelay{stranger->host.session_id}});
        must(await(relay.send.write_all(opening(i))));
        writers.emplace_back(spawn(send_for_ever(std::move(relay.send), i)));
        relays.push_back(std::move(relay.recv));
    }

    testkit::SimulatedLink link{{.reordering = 0.2}};
    std::vector<quic::Endpoint> hoarders = bind_strangers(direct_count, 4); ///< bound before anything is measured
    std::vector<quic::Connection> held;
    std::vector<std::unique_ptr<ScriptedViewer>> relayed;
    std::vector<quic::RecvStream> relays;
    std::vector<ScopedTask> writers;
};

TEST_F(Hoarders, HoldLittleOfTheHostsMemoryOnEitherPathAndKeepNoViewerOut) {
    if (!allocated_bytes())
        GTEST_SKIP() << "no figures for memory here";
    auto before = settled_allocation();
    for (std::size_t i = 0; i < relayed_count; ++i)
        hoard_through_the_relay(i);
    // The strangers' own side is in this process too, and holds what the host does not take.
    EXPECT_LT(growth_since(before), relayed_count * most_per_stranger);

    before = settled_allocation();
    for (std::size_t i = 0; i < direct_count; ++i)
        hoard_directly(i);
    settled_allocation();
    // The host does not hear that they are gone, and keeps what they sent.
    link.set_down(true);
    writers.clear();
    for (const auto& connection : std::exchange(held, {}))
        connection.close(0, "");
    EXPECT_LT(growth_since(before), std::min(direct_count * most_per_stranger, most_in_all));

    expect_a_newcomer_to_get_in();
}

// However they cut and order what they send: in the handshake, or after it on every stream that they may open. From
// as many addresses as it takes to fill every place that the host gives strangers, and then some to push others out.
struct Scatterers : Strangers {
    static constexpr std::size_t most_per_stranger = 1 << 20, most_in_all = 64 << 20, more_than_room = 16;
    static inline const quic::ServerConfig defaults{};
    static inline const std::size_t finished_count = defaults.most_untrusted + more_than_room,
                                    handshaking_count = defaults.most_handshaking + more_than_room,
                                    greedy_count = 4 * more_than_room;

    /// Each forger on an address of its own, 127.0.6.x and on.
    static Ipv4 forger_address(std::size_t i) {
        constexpr std::size_t per_block = 250;
        return {127, 0, static_cast<std::uint8_t>(6 + i / per_block), static_cast<std::uint8_t>(1 + i % per_block)};
    }

    /// A careful stranger leaves as many gaps as the host holds without sending it away: each costs ngtcp2 some 90
    /// bytes, on top of what a handshake takes.
    static std::uint64_t gaps_within(std::size_t budget) {
        constexpr std::size_t handshake_bytes = 30 << 10, gap_bytes = 90;
        return (budget - handshake_bytes) / gap_bytes;
    }

    std::vector<quic::UdpAddress> scatterer_addresses() const {
        std::vector<quic::UdpAddress> locals;
        for (std::size_t i = 0; i < finished_count; ++i)
            locals.push_back(quic::udp_address({127, 0, 5, static_cast<std::uint8_t>(1 + i)}, addresses.at(i).port()));
        return locals;
    }

    void scatter_after_the_handshake(std::size_t i) {
        auto connection =
            must(addresses.at(i).connect(config, {localhost, target.host_addrs.at(0).port}, tls::server_name));
        // What it writes never arrives: its packets carry the forged frames in its place.
        auto packets = must(await(connection.open_bi()));
        writers.emplace_back(spawn(send_for_ever(std::move(packets.send), static_cast<std::uint32_t>(i))));
        held.push_back(connection);
    }

    quic::ClientConfig config = must(tls::client_config(target.cert_sha256, tls::peer_alpn));
    std::vector<quic::Connection> held;
    std::vector<ScopedTask> writers;
};

TEST_F(Scatterers, HoldLittleOfTheHostsMemoryAndKeepNoViewerOut) {
    if (!allocated_bytes())
        GTEST_SKIP() << "no figures for memory here";
    ASSERT_GE(addresses.size(), finished_count);
    auto before = settled_allocation();
    ForgedFrames forged(scatterer_addresses(), gaps_within(defaults.untrusted_transport_bytes));
    for (std::size_t i = 0; i < finished_count; ++i)
        scatter_after_the_handshake(i);
    // The strangers' own side is in this process too.
    EXPECT_LT(growth_since(before), defaults.most_untrusted * most_per_stranger);

    auto middle = settled_allocation();
    ForgedInitials handshakes;
    std::size_t retried = 0;
    auto forge = [&](std::size_t first, std::size_t count, std::uint64_t gaps) {
        for (auto i = first; i < first + count; ++i)
            retried += handshakes.scatter_handshake({localhost, target.host_addrs.at(0).port}, forger_address(i),
                                                    static_cast<std::uint32_t>(i), gaps);
    };
    forge(0, handshaking_count, gaps_within(defaults.untrusted_handshake_bytes));
    EXPECT_GT(retried, 0u);
    EXPECT_LT(growth_since(middle), defaults.most_handshaking * most_per_stranger);
    EXPECT_LT(growth_since(before), most_in_all);

    // Those who leave more gaps than the host holds are sent away, and must hold nothing once they are.
    forge(handshaking_count, greedy_count, most_gaps_kept);
    EXPECT_LT(growth_since(before), most_in_all);

    expect_a_newcomer_to_get_in();
}

// TLS keeps an unfinished handshake message whole, and the first one's header may claim 16 MiB. Strangers who send it
// in order, one after another, from a few addresses, 4 from each, so that some answer a Retry.
struct LongHellos : Strangers {
    static constexpr std::size_t count = 48, per_address = 4, most_per_stranger = 256 << 10;
    static inline const quic::ServerConfig defaults{};

    /// Gives how many the host asked for a Retry.
    std::size_t send_long_hellos(std::uint8_t block, std::uint64_t bytes) {
        std::vector<Ipv4> from;
        for (std::size_t i = 0; i < count; ++i)
            from.push_back({127, 0, block, static_cast<std::uint8_t>(1 + i / per_address)});
        return hellos.send_long_hellos({localhost, target.host_addrs.at(0).port}, from, bytes);
    }

    ForgedInitials hellos;
};

TEST_F(LongHellos, HoldLittleOfTheHostsMemoryAndKeepNoViewerOut) {
    if (!allocated_bytes())
        GTEST_SKIP() << "no figures for memory here";
    auto before = settled_allocation();
    // Those who keep within the bound are held until the handshake's time is up.
    auto retried = send_long_hellos(8, defaults.most_handshake_bytes);
    EXPECT_LT(growth_since(before), count * most_per_stranger);
    // Those who send several MiB each are sent away at the bound, and leave nothing held.
    retried += send_long_hellos(9, 4 << 20);
    EXPECT_LT(growth_since(before), 2 * count * most_per_stranger);
    EXPECT_GT(retried, 0u);

    expect_a_newcomer_to_get_in();
}

} // namespace
} // namespace qn::test

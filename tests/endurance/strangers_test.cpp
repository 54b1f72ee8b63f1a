// Anyone who knows a host's address can complete the handshake, and then send what they like.
#include "proto/src/tls.h"
#include "tests/endurance/usage.h"
#include "tests/support/session/scene.h"

namespace qn::test {
namespace {

namespace tls = proto::tls;

constexpr std::size_t stranger_count = 200;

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

    void intrude(Bytes bytes) {
        auto config = must(tls::client_config(target.cert_sha256, tls::peer_alpn));
        auto connection = must(endpoint.connect(config, target.host_addrs.at(0), tls::server_name));
        auto& stranger = strangers.emplace_back(connection, must(await(connection.open_bi())));
        must(await(stranger.stream.send.write_all(std::move(bytes))));
    }

    void expect_the_session_to_work() {
        viewer->send_clipboard("there");
        EXPECT_EQ(host_app->clipboard.take(), "there");
        host->send_clipboard("back");
        EXPECT_EQ(viewer_app->clipboard.take(), "back");
    }

    Inbox<ServerToPeer::PeerInfo> announced;
    ServerToPeer::PeerInfo target;
    quic::Endpoint endpoint = must(quic::Endpoint::bind(std::nullopt, localhost));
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

} // namespace
} // namespace qn::test

#include "client/src/wake/wake.h"

#include "tests/support/session/scene.h"

namespace qn::test {
namespace {

using Peer = testkit::LocalServer::Peer;

/// Asks a server that answers the request with `script`.
CoreResult<std::uint32_t> wake_with(std::function<void(Peer&)> script) {
    testkit::LocalServer server;
    server.intercept([&](PeerToServer& message, Peer& from) {
        const auto& request = std::get<PeerToServer::Wake>(message.value);
        EXPECT_EQ(std::pair(+request.version, request.wake_token), std::pair(4, std::string("token")));
        script(from);
        return true;
    });
    return wake(server.info(), "token");
}

TEST(Wake, SkipsOtherMessagesAndClosesAfterTheAnswer) {
    Inbox<quic::Connection> connections;
    testkit::LocalServer server;
    server.intercept([&](PeerToServer&, Peer& from) {
        connections.put(from.connection);
        from.send({ServerToPeer::Pong{}});
        return false;
    });
    EXPECT_EQ(wake(server.info(), "0a:1b:2c:3d:4e:5f").value(), 0U);
    EXPECT_TRUE(block_on(connections.take().closed()).text().contains("done"));
}

TEST(Wake, SaysWhatTheServerDid) {
    auto refuse = [](Peer& from) { from.send({ServerToPeer::Error{ServerErrorCode::Offline, "no hay nadie {}"}}); };
    EXPECT_EQ(wake_with(refuse), network_error("no hay nadie {}"));
    EXPECT_EQ(wake_with([](Peer& from) { from.finish(); }), network_error("el servidor cerró la conexión"));
    EXPECT_EQ(wake_with([](Peer&) { Clock::advance(15s); }), network_error("el servidor no respondió"));
}

TEST(Wake, AMalformedFingerprintIsANetworkError) {
    EXPECT_EQ(wake({"127.0.0.1", 9, "abcd"}, "token").error().kind, CoreError::Kind::Network);
}

TEST(Wake, IsRefusedInsideACallback) {
    Inbox<bool> refused;
    Scene scene;
    scene.host_app->during("on_incoming", [&refused, server = scene.server.info()] {
        EXPECT_ANY_THROW(std::ignore = wake(server, ""));
        refused.put(true);
    });
    scene.start_host();
    scene.request();
    refused.take();
}

} // namespace
} // namespace qn::test

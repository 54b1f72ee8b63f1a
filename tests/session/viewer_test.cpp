// A real viewer against a server or a host that misbehaves.
#include "tests/support/session/scripted_peer.h"

namespace qn::test {
namespace {

using Peer = testkit::LocalServer::Peer;

struct ViewerTest : testing::Test, Scene {
    /// A deadline may be armed at any moment, so the clock is moved until it has passed.
    std::string reason_after_waits_of(Duration step) {
        EXPECT_TRUE(eventually([&] { return Clock::advance(step), !viewer_app->closed.empty(); }));
        return viewer_app->closed.take();
    }
};

TEST_F(ViewerTest, BadArgumentsLeaveTheSessionAlone) {
    establish();
    EXPECT_EQ(viewer->connect(server.info(), "", Bytes(32)), invalid_argument("falta new_session_key()"));
    EXPECT_EQ(viewer->connect(server.info(), "", Bytes(16)), invalid_argument("host_key: debe tener 32 bytes"));
    EXPECT_EQ(viewer->connect({"x", 1, ""}, "", {}), invalid_argument("fingerprint must be 32 bytes (SHA-256)"));
    viewer->send_clipboard("still here");
    EXPECT_EQ(host_app->clipboard.take(), "still here");
}

TEST_F(ViewerTest, SaysWhyTheServerGaveNoHost) {
    request();
    EXPECT_EQ(viewer_app->closed.take(), "El equipo no está conectado ahora mismo");

    start_host();
    request();
    host->reject(host_app->incoming.take().session_id, "busy");
    EXPECT_EQ(viewer_app->closed.take(), "La otra persona ha rechazado la conexión");

    server.intercept([](PeerToServer&, Peer& from) {
        return from.send({ServerToPeer::Error{ServerErrorCode::VersionMismatch, "too old"}}), true;
    });
    request();
    EXPECT_EQ(viewer_app->closed.take(), "too old");

    server.intercept([](PeerToServer&, Peer& from) { return from.finish(), true; });
    request();
    EXPECT_EQ(viewer_app->closed.take(), "el servidor cerró la conexión");

    server.intercept([](PeerToServer&, Peer&) { return true; });
    request();
    EXPECT_EQ(reason_after_waits_of(60s), "el otro equipo no ha respondido");
    EXPECT_FALSE(viewer->connection_lost());
}

TEST_F(ViewerTest, ClosingWhileItWaitsIsSilent) {
    start_host();
    request();
    host_app->incoming.take();
    viewer.reset();
    EXPECT_TRUE(eventually([&] { return viewer_app.use_count() == 1; }));
    EXPECT_TRUE(viewer_app->closed.empty());
}

TEST_F(ViewerTest, EachWayAHostCanEndHasItsText) {
    struct Case {
        std::function<void(ScriptedHost&)> script;
        const char* reason;
        bool lost = false;
    };
    auto greet = [&](ScriptedHost& peer) {
        peer.open();
        peer.send_sealed(std::uint8_t{99});
        viewer_app->connected.take();
    };
    auto tampered = hex("11 00 00 00" + std::string(34, '0'));
    for (const auto& [script, reason, lost] : {
             Case{[](auto& peer) { peer.send_plain({HostToViewer::Close{"full"}}); }, "full"},
             Case{[](auto& peer) { peer.send_plain({HostToViewer::Pong{}}); }, "respuesta inesperada del otro equipo"},
             Case{[](auto& peer) { peer.send_plain({HostToViewer::Hello{}}); },
                  "No se pudo verificar la identidad del otro equipo"},
             Case{[](auto& peer) { peer.stream.reset(); }, "el otro equipo cerró la conexión"},
             Case{[](auto& peer) { peer.open(), peer.stream.reset(); }, "el equipo remoto cerró la sesión"},
             Case{[&](auto& peer) { greet(peer), peer.send_raw(tampered); },
                  "conexión perdida: la sesión no se pudo verificar (posible manipulación)", true},
         }) {
        ScriptedHost peer(*this);
        script(peer);
        EXPECT_EQ(viewer_app->closed.take(), reason);
        EXPECT_EQ(viewer->connection_lost(), lost) << reason;
    }
    for (const auto& [script, reason, lost] : {
             Case{[](auto&) {}, "el otro equipo no ha respondido"},
             Case{[](auto& peer) { peer.open(), peer.next(); }, "el otro equipo no ha respondido"},
             Case{greet, "conexión perdida: el otro equipo no responde", true},
         }) {
        ScriptedHost peer(*this);
        script(peer);
        EXPECT_EQ(reason_after_waits_of(10s), reason);
        EXPECT_EQ(viewer->connection_lost(), lost) << reason;
    }
}

TEST_F(ViewerTest, CommandsGoBeforeTheCheckAndAtMost512Wait) {
    viewer->set_supported_codecs({VideoCodec::H264});
    viewer->set_supported_codecs({});
    ScriptedHost peer(*this);
    EXPECT_EQ(peer.hello.codecs, std::vector{VideoCodec::H264});
    viewer->set_resolution(1, 1); // not announced, so not sent
    for (std::uint32_t i = 0; i < 600; ++i)
        viewer->select_display(i);
    peer.open();
    for (std::uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ(std::get<ViewerToHost::SelectDisplay>(peer.next().value().value).display_id, i);
    EXPECT_EQ(std::get<ViewerToHost::Ping>(peer.next().value().value).t, capability_check);

    peer.send({HostToViewer::Pong{capability_check}});
    peer.send({HostToViewer::Pong{now_us() + 1'000'000'000}});
    EXPECT_EQ(viewer_app->round_trips.take(), 0.0);
    EXPECT_TRUE(viewer_app->round_trips.empty());

    viewer->close();
    peer.expect<ViewerToHost::Close>();
    EXPECT_EQ(await(peer.connection->closed()).text(), "closed by peer: viewer closed (code 0)");
}

// A host that reads nothing holds up the writer, and the app's messages fill its queue; the goodbye still goes in
// behind them.
TEST_F(ViewerTest, TheGoodbyeFollowsAFullQueue) {
    ScriptedHost peer(*this);
    peer.open();
    viewer->send_clipboard(std::string(1 << 20, 'a'));
    for (std::uint32_t i = 0; i < 600; ++i)
        viewer->select_display(i);
    viewer->close();
    peer.expect<ViewerToHost::Close>();
    EXPECT_EQ(await(peer.connection->closed()).text(), "closed by peer: viewer closed (code 0)");
}

} // namespace
} // namespace qn::test

// A real host against a server or a viewer that misbehaves.
#include <latch>

#include "tests/support/session/scripted_peer.h"

namespace qn::test {
namespace {

using Peer = testkit::LocalServer::Peer;

struct HostStart : testing::Test, Scene {
    std::string start_error() {
        auto started = try_start_host();
        return started ? "no error" : started.error().message;
    }
};

TEST_F(HostStart, BadArgumentsLeaveARunningHostAlone) {
    start_host();
    auto refusal = [&](const ServerInfo& info, std::size_t secret_size, const std::vector<Bytes>& keys) {
        return std::unexpected(host->start(info, remote_id, SecretBytes(secret_size), keys, "").error());
    };
    EXPECT_EQ(refusal({"x", 1, "abc"}, 31, {}), invalid_argument("fingerprint is not hex: Odd number of digits"));
    EXPECT_EQ(refusal(server.info(), 31, {}), invalid_argument("identity_secret: debe tener 32 bytes"));
    EXPECT_EQ(refusal(server.info(), 32, {Bytes(32), Bytes(33)}), invalid_argument("api_keys: debe tener 32 bytes"));
    EXPECT_EQ(refusal(server.info(), 32, {}), invalid_argument("faltan las claves de la API"));
    establish();
}

TEST_F(HostStart, SaysWhyTheServerDidNotRegisterIt) {
    using Case = std::pair<std::function<void(Peer&)>, const char*>;
    for (const auto& [answer, text] : {
             Case{[](Peer& peer) { peer.send({ServerToPeer::Error{ServerErrorCode::InvalidToken, "no"}}); }, "no"},
             Case{[](Peer& peer) { peer.send({ServerToPeer::Welcome{{localhost, 9}}}); },
                  "respuesta inesperada del servidor: Some(Welcome { observed_addr: 127.0.0.1:9 })"},
             Case{[](Peer& peer) { peer.finish(); }, "respuesta inesperada del servidor: None"},
             Case{[](Peer&) { Clock::advance(20s); }, "el servidor no respondió"},
         }) {
        server.intercept([answer](PeerToServer&, Peer& from) { return answer(from), true; });
        EXPECT_EQ(start_error(), text);
    }
    auto impostor = server.info();
    impostor.cert_sha256 = std::string(64, '1');
    EXPECT_EQ(host->start(impostor, remote_id, identity.secret, {Bytes(32)}, ""),
              network_error("no se pudo conectar con el servidor de QuillNest: the cryptographic handshake failed: "
                            "certificate fingerprint mismatch"));
    EXPECT_TRUE(host_app->registered.empty());
}

TEST_F(HostStart, ReportsOnTheCallersThreadWhereItCannotBeCalledAgain) {
    auto caller = std::this_thread::get_id();
    host_app->during("on_registered", [&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_THROW(start_error(), std::logic_error);
    });
    start_host();
    EXPECT_EQ(host_app->registered.take(), remote_id);
}

TEST_F(HostStart, OfTwoOverlappingStartsOneRunIsStopped) {
    std::latch both_registered(2);
    host_app->during("on_registered", [&] { both_registered.arrive_and_wait(); });
    std::jthread other([&] { EXPECT_EQ(start_error(), "no error"); });
    EXPECT_EQ(start_error(), "no error");
    EXPECT_EQ(host_app->disconnected.take(), "read message length: connection lost: closed");
    other.join();
    EXPECT_TRUE(host_app->disconnected.empty());
}

TEST_F(HostStart, AnAnswerFromTheVeryFirstCallbackCounts) {
    Inbox<std::string> rejections;
    auto token = token_for(Bytes(32));
    server.intercept([&](PeerToServer& message, Peer& from) {
        if (std::holds_alternative<PeerToServer::Register>(message.value)) {
            from.send({ServerToPeer::Registered{remote_id}});
            from.send({ServerToPeer::Incoming{.session_id = "session-1", .session_token = token}});
        } else if (const auto* rejection = std::get_if<PeerToServer::Reject>(&message.value)) {
            rejections.put(rejection->reason);
        }
        return true;
    });
    host_app->during("on_incoming", [host = host] { host->reject("session-1", "busy"); });
    start_host();
    EXPECT_EQ(rejections.take(), "busy");
    host_app->during("", nullptr);
    server.stop();
}

struct HostRequests : testing::Test, Scene {
    HostRequests() { start_host(); }
    ~HostRequests() override { end_host(); }
};

TEST_F(HostRequests, AnUnverifiableRequestNeverReachesTheApp) {
    LogCapture log;
    request(R"({"exp": 1})");
    EXPECT_EQ(viewer_app->closed.take(), "La otra persona ha rechazado la conexión");
    EXPECT_EQ(log.wait_for("rejected"), "qn_client::host: rejected unverifiable session error=la sesión ha caducado");

    server.host(remote_id)->send(
        {ServerToPeer::Incoming{.session_id = "other", .session_token = token_for(Bytes(32))}});
    EXPECT_TRUE(log.wait_for("rejected").ends_with("sesión cambiada"));
    EXPECT_TRUE(host_app->incoming.empty());
}

TEST_F(HostRequests, LabelAndModeComeFromTheTokenAndARelayNeedsAcceptance) {
    auto to_host = server.host(remote_id);
    to_host->send(
        {ServerToPeer::Incoming{"session-1", "Admin", SessionMode::Unattended, {}, {}, token_for(Bytes(32))}});
    auto incoming = host_app->incoming.take();
    EXPECT_EQ(incoming.user_id, "Ana");
    EXPECT_FALSE(incoming.unattended);

    to_host->send({ServerToPeer::StartRelay{"session-1"}});
    EXPECT_EQ(host_app->errors.take(), "relay: sesión no aceptada");
    host->reject("session-1", "no");
    to_host->send({ServerToPeer::StartRelay{"session-1"}});
    EXPECT_EQ(host_app->errors.take(), "relay: sesión desconocida");

    to_host->send({ServerToPeer::Pong{}});
    to_host->send({ServerToPeer::Error{ServerErrorCode::Internal, "oops"}});
    to_host->finish();
    EXPECT_EQ(host_app->errors.take(), "oops");
    EXPECT_EQ(host_app->disconnected.take(), "el servidor cerró la conexión");
}

TEST_F(HostRequests, AViewerWithTheWrongSecretIsTurnedAway) {
    server.edit_outgoing([](ServerToPeer& message) {
        if (auto* info = std::get_if<ServerToPeer::PeerInfo>(&message.value))
            info->secret[31] ^= 1;
    });
    request();
    accept();
    EXPECT_EQ(viewer_app->closed.take(), "el otro equipo cerró la conexión");
    EXPECT_TRUE(host_app->connected.empty());
}

// Relay streams on the same connection keep a small window until trusted; the signalling stream has the full one.
TEST_F(HostRequests, TheServerIsHeardHoweverMuchItSends) {
    std::string text(16 << 10, 'x');
    for (int i = 0; i < 16; ++i)
        server.host(remote_id)->send({ServerToPeer::Error{ServerErrorCode::Internal, text}});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(host_app->errors.take(), text);
}

struct HostSession : testing::Test, Scene {
    ~HostSession() override { end_host(); }

    LogCapture log;
    ScriptedViewer peer{*this};
};

TEST_F(HostSession, ARequestAdmitsOnlyItsOwnViewerAndOnlyOnce) {
    auto refused = [&](const ViewerToHost& first) {
        peer.send_plain(first);
        auto line = log.wait_for("peer connection failed");
        peer.dial();
        return line.substr(line.find('=') + 1);
    };
    auto wrong_key = peer.hello();
    wrong_key.key[0] ^= 1;
    EXPECT_EQ(refused({ViewerToHost::Close{}}), "expected Hello");
    EXPECT_EQ(refused({wrong_key}), "sesión no autorizada");
    peer.open();
    EXPECT_EQ(host_app->connected.take().codecs, std::vector{VideoCodec::H264});
    peer.dial();
    EXPECT_EQ(refused({peer.hello()}), "sesión no autorizada");
}

TEST_F(HostSession, AStrangerWhoSaysNothingIsDropped) {
    for (auto bytes : {"", "00 01 00 00"}) {
        must(await(peer.connection->handshake()));
        peer.send_raw(hex(bytes));
        EXPECT_TRUE(eventually([&] {
            Clock::advance(20s);
            return await(timeout(10ms, peer.connection->closed())).has_value();
        }));
        EXPECT_TRUE(log.wait_for("peer connection failed").ends_with("expected Hello"));
        peer.dial();
    }
    // No real opening message is near this long, so there is no waiting for the rest.
    peer.send_raw(hex("01 00 01 00"));
    await(peer.connection->closed());
    EXPECT_TRUE(log.wait_for("peer connection failed").ends_with("message too large: 65537 bytes"));
}

TEST_F(HostSession, SkipsWhatItDoesNotKnowAndEndsAtATamperedFrame) {
    peer.open();
    EXPECT_TRUE(std::holds_alternative<HostToViewer::ControlAllowed>(peer.next().value().value));
    peer.send_sealed(std::uint8_t{99});
    peer.send({ViewerToHost::Ping{5}});
    EXPECT_EQ(peer.expect<HostToViewer::Pong>().t, 5U);
    peer.send_raw(hex("11 00 00 00" + std::string(34, '0')));
    EXPECT_EQ(host_app->ended.take().reason, "la sesión no se pudo verificar (posible manipulación)");
}

// A folder's name comes from the app's answer, and may be too large for any message. The viewer, which then hears no
// more, leaves as a real one would, and the end must not look like its doing.
TEST_F(HostSession, EndsOnItsOwnAccountWhenItCannotSendAMessage) {
    host_app->shared_root.exchange(std::string(17 << 20, 'a'));
    peer.open();
    peer.send({ViewerToHost::Ping{capability_check}});
    while (peer.next()) {
    }
    peer.stream.reset();
    EXPECT_EQ(host_app->ended.take().reason, "no se pudo enviar un mensaje al otro equipo");
}

TEST_F(HostSession, ADisconnectDuringAMessageStopsAViewerThatKeepsSending) {
    peer.open();
    host_app->during("on_input", [&] { host->disconnect_viewer("out"); });
    Bytes burst;
    for (int i = 0; i < 50; ++i) {
        auto frame = proto::encode(ViewerToHost{ViewerToHost::Input{{InputEvent::Key{4, true}}}}, hex("14 00 00 00"));
        must(peer.keys->send.seal(frame, 4));
        append(burst, frame);
    }
    peer.send_raw(burst);
    EXPECT_EQ(peer.expect<HostToViewer::Close>().reason, "out");
    EXPECT_EQ(host_app->ended.take().reason, "has cerrado la sesión");
    EXPECT_EQ(host_app->input.size(), 1U);

    host_app->connected.take();
    establish();
}

// The real viewer takes the place of the scripted one, which ignores the `Close` that it is sent.
struct ReplacedSession : HostSession {
    ReplacedSession() {
        peer.open();
        replaced = host_app->connected.take().session_id;
        host_app->keyframe_requests.take();
        establish();
        EXPECT_EQ(peer.expect<HostToViewer::Close>().reason, "otra persona se ha conectado");
    }

    std::string replaced;
};

TEST_F(ReplacedSession, CanNoLongerActOnTheHostAndEndsSoon) {
    host_app->allows_audio = true;
    for (const auto& message : std::vector<ViewerToHost>{
             {ViewerToHost::Input{{InputEvent::Key{4, true}}}},
             {ViewerToHost::Clipboard{"mine"}},
             {ViewerToHost::SelectDisplay{2}},
             {ViewerToHost::SetResolution{800, 600}},
             {ViewerToHost::FileOffer{1, "a.txt", 1, 0, 1}},
             {ViewerToHost::Browse{1, ""}},
             {ViewerToHost::SetAudio{true}},
             {ViewerToHost::RequestKeyframe{}},
             {ViewerToHost::Ping{7}},
         })
        peer.send(message);
    auto answer = peer.next().value();
    ASSERT_TRUE(std::holds_alternative<HostToViewer::Pong>(answer.value)) << answer.value.index();
    using Heard = std::pair<const char*, std::size_t>;
    for (auto [callback, calls] :
         {Heard{"on_input", host_app->input.size()}, Heard{"on_clipboard", host_app->clipboard.size()},
          Heard{"on_select_display", host_app->selected_displays.size()},
          Heard{"on_set_resolution", host_app->wishes.size()},
          Heard{"on_keyframe_requested", host_app->keyframe_requests.size()}})
        EXPECT_EQ(calls, 0U) << callback;

    EXPECT_TRUE(eventually([&] { return Clock::advance(500ms), !host_app->ended.empty(); }));
    auto ended = host_app->ended.take();
    EXPECT_EQ(ended.session_id, replaced);
    EXPECT_EQ(ended.reason, "otra persona se ha conectado");
    EXPECT_FALSE(peer.next());
    viewer->send_input({InputEvent::Key{5, true}});
    EXPECT_EQ(proto::encode(host_app->input.take()), proto::encode(InputEvent{InputEvent::Key{5, true}}));
}

TEST_F(ReplacedSession, HearsADisconnectAsTheCurrentOneDoes) {
    host->send_clipboard("last words");
    host->disconnect_viewer("out");
    EXPECT_EQ(viewer_app->clipboard.take(), "last words");
    EXPECT_EQ(viewer_app->closed.take(), "out");
    EXPECT_EQ(peer.expect<HostToViewer::Close>().reason, "out");
    for (int ended = 0; ended < 2; ++ended)
        EXPECT_EQ(host_app->ended.take().reason, "has cerrado la sesión");

    establish();
    viewer->send_clipboard("after it");
    EXPECT_EQ(host_app->clipboard.take(), "after it");
    EXPECT_TRUE(host_app->ended.empty());
}

} // namespace
} // namespace qn::test

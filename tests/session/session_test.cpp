// A real host and a real viewer.
#include <fstream>

#include "proto/src/encoding.h"
#include "testkit/src/simulated_link.h"
#include "tests/support/session/scene.h"

namespace qn::test {
namespace {

const std::vector<DisplayInfo> two_displays{{1, "Pantalla 1", 1920, 1080}, {2, "Pantalla ñ", 800, 600}};

VideoFrame frame(std::uint64_t sequence, bool keyframe, std::size_t size = 1000) {
    return {sequence, keyframe, VideoCodec::H264, 1920, 1080, {hex("67 01"), hex("68")}, noise(size), 42};
}

class OnEachRoute : public testing::TestWithParam<Route>, public Scene {};

INSTANTIATE_TEST_SUITE_P(Session, OnEachRoute, testing::Values(Route::Direct, Route::Relay));

TEST_P(OnEachRoute, EverythingCrossesIntact) {
    start_host();
    host->set_displays(two_displays, 2);
    establish(GetParam());
    EXPECT_TRUE(host->has_viewer());
    auto announced = viewer_app->displays.take();
    EXPECT_EQ(announced.displays, two_displays);
    EXPECT_EQ(announced.current, 2U);
    EXPECT_GE(viewer_app->round_trips.take(), 0.0);

    EXPECT_FALSE(host->send_frame(frame(1, false)));
    for (const auto& sent : {frame(2, true, 3'000'000), frame(3, false)}) {
        EXPECT_TRUE(host->send_frame(sent));
        EXPECT_TRUE(viewer_app->frames.take() == sent);
    }

    InputEvent click{InputEvent::MouseButton{MouseButton::Right, true, 0.25F, 0.5F, 2}};
    viewer->send_input(click);
    EXPECT_EQ(proto::encode(host_app->input.take()), proto::encode(click));
    viewer->send_clipboard("año");
    EXPECT_EQ(host_app->clipboard.take(), "año");
    host->send_clipboard("día");
    EXPECT_EQ(viewer_app->clipboard.take(), "día");
    viewer->request_keyframe();
    host_app->keyframe_requests.take();
    EXPECT_FALSE(host->send_frame(frame(4, false)));

    host->disconnect_viewer("adiós");
    EXPECT_EQ(viewer_app->closed.take(), "adiós");
    EXPECT_EQ(host_app->ended.take().reason, "has cerrado la sesión");
    EXPECT_FALSE(viewer->connection_lost());
    EXPECT_FALSE(host->has_viewer());
}

TEST_P(OnEachRoute, AClosedViewerCanConnectAgain) {
    for (int round = 0; round < 2; ++round) {
        establish(GetParam());
        viewer->close();
        EXPECT_EQ(host_app->ended.take().reason, "la otra persona cerró la sesión");
        EXPECT_FALSE(viewer->connection_lost());
    }
}

TEST_P(OnEachRoute, AWrongHostKeyIsNoticed) {
    start_host();
    viewer->set_force_relay(GetParam() == Route::Relay);
    identity = generate_identity_key();
    // On loopback the viewer's first message, which ends the host's session, could overtake the host's greeting.
    auto judged = std::make_shared<Inbox<bool>>();
    host_app->during("on_viewer_connected", [judged] { judged->take(); });
    request();
    accept();
    EXPECT_EQ(viewer_app->closed.take(), "No se pudo verificar la identidad del otro equipo");
    judged->put(true);
    EXPECT_TRUE(viewer_app->connected.empty());
    EXPECT_FALSE(viewer->connection_lost());
}

struct Session : testing::Test, Scene {};

TEST_F(Session, DeadAddressesLeadToTheRelay) {
    testkit::SimulatedLink dead;
    dead.set_down(true);
    server.route_through(dead);
    start_host();
    request();
    accept();
    EXPECT_FALSE(viewer_app->connected.take().direct);
    for (const auto* status : {"Conectando con el servidor…", "Esperando al otro equipo…", "Abriendo conexión directa…",
                               "Conectando a través del servidor…"})
        EXPECT_EQ(viewer_app->statuses.take(), status);
}

TEST_F(Session, TheRelayJoinsStreamsInEitherOrder) {
    // Told to join before the viewer even has its answer, the host is the first.
    server.intercept([](PeerToServer& message, testkit::LocalServer::Peer& from) {
        if (const auto* accepted = std::get_if<PeerToServer::Accept>(&message.value))
            from.send({ServerToPeer::StartRelay{accepted->session_id}});
        return std::holds_alternative<PeerToServer::RelayRequest>(message.value);
    });
    establish(Route::Relay);
}

TEST_F(Session, WithoutControlOnlyWatchingIsLeft) {
    host_app->changes_resolution = true;
    establish();
    for (int i = 0; i < 101; ++i)
        host->set_control_allowed(i % 2 == 1);
    for (int i = 0; i < 101; ++i)
        ASSERT_EQ(viewer_app->control.take(), i % 2 == 1);

    host->send_clipboard("withheld");
    viewer->send_input({InputEvent::Key{4, true}});
    viewer->send_clipboard("withheld");
    viewer->set_resolution(800, 600);
    viewer->select_display(7);
    EXPECT_EQ(host_app->selected_displays.take(), 7U);
    EXPECT_TRUE(host_app->input.empty() && host_app->clipboard.empty() && host_app->wishes.empty());

    host->set_control_allowed(true);
    host->send_clipboard("shown");
    EXPECT_EQ(viewer_app->clipboard.take(), "shown");
    viewer->set_resolution(20000, 1080);
    EXPECT_EQ(host_app->wishes.take(), (Resolution{16384, 1080}));
}

TEST_F(Session, TheAppsResolutionsReachTheViewerInOrder) {
    const std::vector<Resolution> first{{1280, 720}, {1920, 1080}};
    host_app->changes_resolution = true;
    start_host();
    host->set_resolutions(first);
    establish();
    EXPECT_EQ(viewer->remote_resolutions(), first);

    std::vector<Resolution> many{{0, 600}, {800, 0}};
    many.resize(100, {640, 480});
    host->set_resolutions(many);
    host->set_resolutions({{1, 1}});
    host->send_clipboard("after both");
    viewer_app->clipboard.take();
    EXPECT_EQ(viewer->remote_resolutions(), std::vector(64, Resolution{640, 480}));
}

TEST_F(Session, ACongestedLinkDropsFramesAndAsksForOneKeyframe) {
    testkit::SimulatedLink link;
    server.route_through(link);
    establish();
    link.set_down(true);
    ASSERT_TRUE(host->send_frame(frame(0, true, 3'000'000)));
    std::uint64_t taken = 1;
    while (host->send_frame(frame(taken, false)))
        ++taken;
    EXPECT_LE(taken, 5U); // one below the writer, one in its hands, three queued
    EXPECT_FALSE(host->send_frame(frame(9, false)));
    EXPECT_EQ(host_app->keyframe_requests.size(), 1U);

    link.set_down(false);
    for (std::uint64_t sequence = 0; sequence < taken; ++sequence)
        EXPECT_EQ(viewer_app->frames.take().sequence, sequence);
    EXPECT_FALSE(host->send_frame(frame(10, false)));
    EXPECT_TRUE(host->send_frame(frame(11, true)));
}

TEST_F(Session, WhatTheAppSendsToAStalledViewerIsBoundedAndKeepsItsOrder) {
    constexpr int sent = 1000;
    testkit::SimulatedLink link;
    server.route_through(link);
    establish();
    link.set_down(true);
    for (int i = 0; i < sent; ++i)
        host->send_clipboard(fmt::format("{:04} {}", i, std::string(16 << 10, 'x')));
    link.set_down(false);

    // Each pass offers one more marker, so the first that finds room comes after all that were kept.
    std::vector<int> kept;
    for (std::string text; host->send_clipboard("end"), (text = viewer_app->clipboard.take()) != "end";)
        kept.push_back(std::stoi(text.substr(0, 4)));
    EXPECT_GT(kept.size(), 32U);
    EXPECT_LT(kept.size(), sent / 2);
    EXPECT_TRUE(std::ranges::is_sorted(kept) && std::ranges::adjacent_find(kept) == kept.end());
}

// Offered as fast as they are taken, keyframes of 100 ms each on this link must not pile up below the app: each
// waits only for the little that is before it.
TEST_F(Session, ASlowLinkHoldsBackFewFrames) {
    testkit::SimulatedLink link({.bits_per_second = 20e6, .delay = 10ms});
    server.route_through(link);
    establish();
    std::uint64_t offered = 0, arrived = 0, most_waiting = 0;
    while (arrived < 30) {
        while (host->send_frame(frame(offered, true, 250'000)))
            ++offered;
        if (arrived >= 5)
            most_waiting = std::max(most_waiting, offered - arrived);
        EXPECT_EQ(viewer_app->frames.take().sequence, arrived++);
    }
    EXPECT_LE(most_waiting, 3U);
}

TEST_F(Session, ANewViewerReplacesTheOldOne) {
    establish();
    auto first_app = std::exchange(viewer_app, std::make_shared<ViewerRecorder>());
    auto first = std::exchange(viewer, std::make_shared<Viewer>(viewer_app));
    establish();
    EXPECT_EQ(first_app->closed.take(), "otra persona se ha conectado");
    EXPECT_EQ(host_app->ended.take().session_id, "session-1");
    EXPECT_TRUE(host->send_frame(frame(1, true)));
    EXPECT_EQ(viewer_app->frames.take().sequence, 1U);
}

// On this link what was sent just before the goodbye takes more than a second to arrive, far longer than the 100 and
// 150 ms after which the apps hear that the session has ended, and it is more than the stream takes at once.
TEST_F(Session, AGoodbyeArrivesBehindWhatWasSentBeforeIt) {
    struct Case {
        const char* name;
        std::function<void()> send_and_end;
        std::function<bool()> arrived;
        std::string host_heard;
        std::optional<std::string> viewer_heard;
    };
    testkit::SimulatedLink link({.bits_per_second = 2e6, .delay = 10ms});
    server.route_through(link);
    const std::string text(400'000, 'a');
    auto took = [](auto& inbox, auto check) { return !inbox.empty() && check(inbox.take()); };
    for (const auto& [name, send_and_end, arrived, host_heard, viewer_heard] : {
             Case{"the viewer closes behind a text", [&] { viewer->send_clipboard(text), viewer->close(); },
                  [&] { return took(host_app->clipboard, [&](const auto& got) { return got == text; }); },
                  "la otra persona cerró la sesión", std::nullopt},
             Case{"the host ends behind a text", [&] { host->send_clipboard(text), host->disconnect_viewer("adiós"); },
                  [&] { return took(viewer_app->clipboard, [&](const auto& got) { return got == text; }); },
                  "has cerrado la sesión", "adiós"},
             Case{"the host ends behind a frame",
                  [&] { host->send_frame(frame(1, true, 400'000)), host->disconnect_viewer("adiós"); },
                  [&] { return took(viewer_app->frames, [](const auto& got) { return got.sequence == 1; }); },
                  "has cerrado la sesión", "adiós"},
         }) {
        establish();
        send_and_end();
        EXPECT_EQ(host_app->ended.take().reason, host_heard) << name;
        if (viewer_heard)
            EXPECT_EQ(viewer_app->closed.take(), *viewer_heard) << name;
        EXPECT_TRUE(arrived()) << name;
    }
}

TEST_F(Session, ADirectSessionOutlivesTheServer) {
    establish();
    server.stop();
    EXPECT_EQ(host_app->disconnected.take(),
              "read message length: connection lost: closed by peer: server stopped (code 0)");
    viewer->send_clipboard("still here");
    EXPECT_EQ(host_app->clipboard.take(), "still here");
}

TEST_F(Session, StoppingTheHostEndsBothSides) {
    establish();
    host->stop();
    EXPECT_EQ(host_app->disconnected.take(), "read message length: connection lost: closed");
    EXPECT_EQ(host_app->ended.take().reason, "read message length: connection lost: closed");
    EXPECT_EQ(viewer_app->closed.take(),
              "conexión perdida: read message length: connection lost: closed by peer: host stopped (code 0)");
    EXPECT_TRUE(viewer->connection_lost());
}

TEST_F(Session, ACallbackThatBlocksStallsOnlyItsOwnTask) {
    establish();
    Scene other;
    other.establish();
    host_app->during("on_input", [] { std::this_thread::sleep_for(3s); });
    viewer->send_input({InputEvent::Key{4, true}});
    viewer->send_clipboard("behind it");
    host_app->input.take();

    other.viewer->send_clipboard("another session");
    EXPECT_EQ(other.host_app->clipboard.take(), "another session");
    EXPECT_TRUE(host->send_frame(frame(1, true, 500'000)));
    viewer_app->frames.take();
    EXPECT_TRUE(host_app->clipboard.empty());
    EXPECT_EQ(host_app->clipboard.take(), "behind it");
}

struct FailingCallback {
    const char* callback;
    std::function<void()> cause;
};

// Also in a task or a thread that serves the session: the host's incoming files and its shared folder.
TEST_F(Session, AFailingHostCallbackEndsItsSessionCleanly) {
    TempFolder shared, downloads, incoming;
    std::ofstream(shared.text("file")) << "x";
    host_app->shared_root.exchange(shared.text());
    host_app->incoming_folder.exchange(incoming.text());
    for (const auto& [callback, cause] : {
             FailingCallback{"on_input", [&] { viewer->send_input({InputEvent::Key{4, true}}); }},
             FailingCallback{"on_files_received", [&] { ASSERT_TRUE(viewer->send_files({shared.text("file")})); }},
             FailingCallback{"on_files_downloaded",
                             [&] {
                                 ASSERT_TRUE(viewer->download({"file"}, downloads.text()));
                                 viewer_app->download_finished.take();
                             }},
         }) {
        establish();
        host_app->during(callback, [] { throw std::runtime_error("the app failed"); });
        cause();
        // The host reports downloads after a quiet while.
        EXPECT_TRUE(eventually([&] { return Clock::advance(100ms), !viewer_app->closed.empty(); })) << callback;
        EXPECT_EQ(viewer_app->closed.take(), "el equipo remoto cerró la sesión") << callback;
        EXPECT_EQ(host_app->ended.take().reason, "fallo inesperado en este equipo") << callback;
        EXPECT_FALSE(host->has_viewer());
    }
    establish();
}

// Also in a task that serves the session: the downloads.
TEST_F(Session, AFailingViewerCallbackEndsItsSessionCleanly) {
    TempFolder downloads;
    for (const auto& [callback, cause] : {
             FailingCallback{"on_clipboard", [&] { host->send_clipboard("x"); }},
             FailingCallback{"on_download_finished",
                             [&] { ASSERT_TRUE(viewer->download({"file"}, downloads.text())); }},
         }) {
        establish();
        viewer_app->during(callback, [] { throw std::runtime_error("the app failed"); });
        cause();
        EXPECT_EQ(viewer_app->closed.take(), "fallo inesperado en este equipo") << callback;
        EXPECT_EQ(host_app->ended.take().reason, "la otra persona cerró la sesión") << callback;
    }
}

// The host ends each replaced session on its `Close`, and the app could not tell that end from its new session's.
TEST_F(Session, AViewerThatConnectsAgainHearsOnlyOfItsNewSession) {
    establish();
    for (int round = 0; round < 5; ++round) {
        establish();
        host_app->ended.take();
    }
    host->disconnect_viewer("adiós");
    EXPECT_EQ(viewer_app->closed.take(), "adiós");
}

TEST(Lifetime, EitherObjectCanBeFreedFromInsideAnyCallback) {
    for (std::string operation : {"on_incoming", "on_viewer_connected", "on_keyframe_requested", "on_input",
                                  "on_status", "on_connected", "on_control_allowed"}) {
        std::weak_ptr<HostRecorder> host_app;
        std::weak_ptr<ViewerRecorder> viewer_app;
        {
            Scene scene;
            scene.start_host();
            host_app = scene.host_app;
            viewer_app = scene.viewer_app;
            auto owners = std::make_shared<Locked<std::pair<std::shared_ptr<Host>, std::shared_ptr<Viewer>>>>(
                std::pair(scene.host, scene.viewer));
            auto free_both = [owners] { owners->take(); };
            scene.host_app->during(operation, free_both);
            scene.viewer_app->during(operation, free_both);
            scene.request();
            std::weak_ptr host = std::exchange(scene.host, nullptr);
            std::weak_ptr viewer = std::exchange(scene.viewer, nullptr);
            EXPECT_TRUE(eventually([&] {
                if (auto alive = host.lock())
                    alive->accept("session-1");
                if (auto alive = viewer.lock())
                    alive->send_input({InputEvent::Key{4, true}});
                return host.expired() && viewer.expired();
            })) << operation;
        }
        EXPECT_TRUE(eventually([&] { return host_app.expired() && viewer_app.expired(); })) << operation;
    }
}

} // namespace
} // namespace qn::test

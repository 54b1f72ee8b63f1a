// Sessions through the built library: over the C++ binding, and in the plain C example.
#include "testkit/src/child_process.h"
#include "testkit/src/local_server.h"
#include "testkit/src/token_issuer.h"
#include "tests/ffi/raw.h"

#include <sstream>

#include <fmt/ranges.h>

namespace qn::test {
namespace {

namespace api = qn_client;

constexpr auto remote_id = "123456789";

/// What the delegates heard. It outlives them.
struct Heard {
    Inbox<std::string> host, viewer, lifetimes, reasons;
    Inbox<api::InputEvent> input;
    Inbox<api::VideoFrame> frames;
    std::optional<std::string> shared_root;
    std::function<void()> when_registered = [] {};
    std::function<void(const std::string&)> when_pasted = [](const std::string&) {};
};

struct HostApp : Mortal<api::HostDelegate> {
    explicit HostApp(Heard& log) : Mortal(log.lifetimes), heard(log) {}

    void on_registered(std::string) override { heard.when_registered(); }
    void on_incoming(std::string session_id, std::string, bool) override { heard.host.put(session_id); }
    void on_input(api::InputEvent event) override { heard.input.put(event); }
    void on_clipboard(std::string text) override { heard.when_pasted(text); }
    bool can_change_resolution() override { return true; }
    std::optional<std::string> shared_files_root() override { return heard.shared_root; }

    void on_viewer_connected(std::string, bool, std::string, std::vector<api::VideoCodec> codecs) override {
        heard.host.put(codecs == std::vector{api::VideoCodec::H264} ? "connected" : "connected with other codecs");
    }

    Heard& heard;
};

struct ViewerApp : Mortal<api::ViewerDelegate> {
    explicit ViewerApp(Heard& log) : Mortal(log.lifetimes), heard(log) {}

    void on_frame(api::VideoFrame frame) override { heard.frames.put(std::move(frame)); }
    void on_closed(std::string reason) override {
        heard.viewer.put("closed");
        heard.reasons.put(std::move(reason));
    }
    void on_clipboard(std::string text) override { heard.viewer.put(fmt::format("{} bytes", text.size())); }

    void on_dir_listing(std::uint32_t, std::string path, std::vector<api::RemoteEntry>,
                        std::optional<std::string> error) override {
        heard.viewer.put(fmt::format("{} bytes: {}", path.size(), error.value_or("listed")));
    }

    void on_displays(std::vector<api::DisplayInfo> displays, std::uint32_t current) override {
        for (const auto& [id, name, width, height] : displays)
            heard.viewer.put(fmt::format("{} {} {}x{}{}", id, name, width, height, id == current ? " shown" : ""));
    }

    Heard& heard;
};

class Binding : public testing::Test {
protected:
    // Every test also shows that each delegate is freed, and only once its tasks are done with it.
    void TearDown() override {
        host.reset();
        viewer.reset();
        for (int delegates = 0; delegates < 2; ++delegates)
            heard.lifetimes.take();
    }

    api::ServerInfo server_info() const { return {server.info().host, server.info().port, server.info().cert_sha256}; }
    void start() { host->start(server_info(), remote_id, identity.secret, {issuer.public_key()}, issuer.name); }

    void connect(const std::string& session_id) {
        viewer->set_supported_codecs({api::VideoCodec::H264});
        viewer->connect(server_info(), issuer.issue({session_id, remote_id, viewer->new_session_key()}),
                        identity.public_);
        host->accept(heard.host.take());
        ASSERT_EQ(heard.host.take(), "connected");
        ASSERT_TRUE(eventually([&] { return viewer->can_set_resolution(); }));
    }

    Heard heard;
    testkit::LocalServer server;
    testkit::TokenIssuer issuer;
    api::IdentityKey identity = api::generate_identity_key();
    std::optional<api::Host> host{std::make_shared<HostApp>(heard)};
    std::optional<api::Viewer> viewer{std::make_shared<ViewerApp>(heard)};
};

std::string failure_of(auto call) {
    try {
        call();
    } catch (const api::UnexpectedFailure& failure) {
        return failure.what();
    }
    return "no failure";
}

/// The text of the `CoreError` that the call throws, after "network: " for one of the network.
std::string refusal_of(auto call) {
    try {
        call();
    } catch (const api::CoreError& error) {
        return fmt::format("{}{}", error.kind == api::CoreError::Kind::Network ? "network: " : "", error.what());
    }
    return "ok";
}

constexpr auto too_large_text = "Es demasiado grande para enviarlo al otro equipo: el límite es de 16 MiB";

TEST_F(Binding, CarriesEveryShapeOfValueThroughASession) {
    EXPECT_EQ(api::identity_public_key(identity.secret), identity.public_);
    start();
    connect("first");

    api::VideoFrame sent{7, true, api::VideoCodec::H264, 1920, 1080, {{1, 2}, {3}}, noise(1 << 20), 1ULL << 40};
    ASSERT_TRUE(host->send_frame(sent));
    auto got = heard.frames.take();
    EXPECT_TRUE(std::apply([&](auto... field) { return ((got.*field == sent.*field) && ...); },
                           api::detail::Fields<api::VideoFrame>::members()));

    viewer->send_input({api::InputEvent::MouseButton{api::MouseButton::Right, true, 0.25, 0.5, 2}});
    auto [button, down, x, y, clicks] = std::get<api::InputEvent::MouseButton>(heard.input.take().value);
    EXPECT_EQ(std::tuple(button, down, x, y, clicks), std::tuple(api::MouseButton::Right, true, 0.25, 0.5, 2));

    host->set_displays({{901, "Pequeña", 800, 600}, {902, "", 3840, 2160}}, 902);
    EXPECT_EQ(heard.viewer.take(), "901 Pequeña 800x600");
    EXPECT_EQ(heard.viewer.take(), "902  3840x2160 shown");
    EXPECT_EQ(viewer->browse_root_name(), std::nullopt);
}

// A sealed message of more than 16 MiB would stop the writer, and the session with it.
TEST_F(Binding, RefusesAtTheCallWhatIsTooLargeToSendAndTheSessionGoesOn) {
    struct Case {
        const char* name;
        std::function<std::string(std::size_t)> send;
        std::string refusal;
        std::function<std::string()> arrival;
    };
    auto frame_of = [](std::size_t size) {
        return api::VideoFrame{.keyframe = true, .codec = api::VideoCodec::H264, .data = Bytes(size)};
    };
    heard.when_pasted = [&](const std::string& text) { heard.host.put(fmt::format("{} bytes", text.size())); };
    start();
    connect("first");

    for (const auto& [name, send, refusal, arrival] : {
             Case{"viewer's clipboard",
                  [&](std::size_t size) { return refusal_of([&] { viewer->send_clipboard(std::string(size, 'a')); }); },
                  too_large_text, [&] { return heard.host.take(); }},
             Case{"host's clipboard",
                  [&](std::size_t size) { return refusal_of([&] { host->send_clipboard(std::string(size, 'a')); }); },
                  too_large_text, [&] { return heard.viewer.take(); }},
             Case{"frame", [&](std::size_t size) { return host->send_frame(frame_of(size)) ? "ok" : "dropped"; },
                  "dropped", [&] { return fmt::format("{} bytes", heard.frames.take().data.size()); }},
         }) {
        EXPECT_EQ(send(17 << 20), refusal) << name;
        EXPECT_EQ(send(15 << 20), "ok") << name;
        EXPECT_EQ(arrival(), fmt::format("{} bytes", 15 << 20)) << name;
    }

    // The session ends as the app asked, and the viewer hears as much of the reason as one message takes.
    host->disconnect_viewer(std::string(17 << 20, 'a'));
    auto reason = heard.reasons.take();
    EXPECT_GT(reason.size(), (16 << 20) - 32);
    EXPECT_EQ(reason, std::string(reason.size(), 'a'));
}

// The host's answer to a path repeats it beside an error, and a new display's id goes out again with the sizes.
TEST_F(Binding, RefusesAtTheCallWhatTheHostWouldSendAgainTooLargeAndTheSessionGoesOn) {
    // 4 bytes each: with the id 0 of the display shown so far, their message is 2 bytes short of the limit.
    std::vector<api::Resolution> sizes(((16 << 20) - 16 - (1 + 1 + 4)) / 4, {1920, 1080});
    // The longest that a request alone could carry, and the longest whose answer holds the largest number, no
    // entries and the host's longest error, which it gives while control is not allowed.
    constexpr std::size_t longest_request = (16 << 20) - 16 - (1 + 1 + 4);
    constexpr std::size_t longest_path = (16 << 20) - 16 - (1 + 5 + 4) - (1 + 1 + 1 + 97);
    constexpr auto no_control_text =
        "El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes descargar sus archivos";
    TempFolder share;
    heard.shared_root = share.text();
    start();
    connect("first");

    host->set_resolutions(sizes);
    EXPECT_EQ(refusal_of([&] { host->set_displays({{7, "", 800, 600}}, std::numeric_limits<std::uint32_t>::max()); }),
              too_large_text);
    host->send_clipboard("a");
    EXPECT_EQ(heard.viewer.take(), "1 bytes");

    ASSERT_TRUE(eventually([&] { return viewer->can_browse(); }));
    host->set_control_allowed(false);
    for (auto [size, answer] : {std::pair{longest_request, too_large_text}, std::pair{longest_path + 1, too_large_text},
                                std::pair{longest_path, no_control_text}}) {
        viewer->browse(std::string(size, 'a'));
        EXPECT_EQ(heard.viewer.take(), fmt::format("{} bytes: {}", size, answer));
    }
}

// Each goes to the server with little else, in a message of at most 16 MiB.
TEST_F(Binding, RefusesAtTheCallATokenTooLargeToSendAndWhatRunsGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    heard.when_pasted = [&](const std::string& text) { heard.host.put(text); };
    start();
    connect("first");
    auto key = viewer->new_session_key();
    std::string token(16 << 20, 'a');

    for (const auto& [name, call] : {
             Case{"device token",
                  [&] { host->start(server_info(), token, identity.secret, {issuer.public_key()}, issuer.name); }},
             Case{"wake token", [&] { api::wake(server_info(), token); }},
             Case{"session token", [&] { viewer->connect(server_info(), token, identity.public_); }},
         })
        EXPECT_EQ(refusal_of(call), too_large_text) << name;

    viewer->send_clipboard("still here");
    EXPECT_EQ(heard.host.take(), "still here");
    viewer->connect(server_info(), issuer.issue({"second", remote_id, key}), identity.public_);
    host->accept(heard.host.take());
    EXPECT_EQ(heard.host.take(), "connected");
}

TEST_F(Binding, ADelegateThatThrowsEndsOnlyItsCallOrItsSession) {
    heard.when_registered = [] { throw std::runtime_error("no window"); };
    EXPECT_EQ(failure_of([&] { start(); }), "Callback interface failure: no window");

    heard.when_registered = [] {};
    heard.when_pasted = [](const std::string&) { throw 7; };
    start();
    connect("first");
    viewer->send_clipboard("text");
    EXPECT_EQ(heard.viewer.take(), "closed");

    connect("second");
    viewer->send_input({api::InputEvent::Key{4, true}});
    heard.input.take();
}

TEST_F(Binding, CallsThatWaitAreRefusedInsideACallback) {
    heard.when_pasted = [&](const std::string&) {
        heard.host.put(failure_of([&] { api::wake(server_info(), "aabbccddeeff"); }));
        heard.host.put(failure_of([&] { start(); }));
    };
    start();
    connect("first");
    viewer->send_clipboard("text");
    for (int calls = 0; calls < 2; ++calls)
        EXPECT_TRUE(heard.host.take().contains("cannot be made from a callback"));
}

/// The plain C example; or, from check_package, the apps that it built from the installed package.
std::vector<std::string> one_process_apps() {
    const char* given = std::getenv("QN_SESSION_APPS");
    std::vector<std::string> apps;
    std::istringstream listed(given ? given : "qn_plain_c");
    for (std::string app; listed >> app;)
        apps.push_back(app);
    return apps;
}

TEST(OneProcessApps, HoldASessionAndMayExitInTheMiddleOfIt) {
    testkit::LocalServer server;
    testkit::TokenIssuer issuer;
    for (const auto& app : one_process_apps())
        for (bool closes_first : {true, false, false, false}) {
            SCOPED_TRACE(app);
            testkit::ChildProcess program(
                app, {server.info().host, std::to_string(server.info().port), server.info().cert_sha256, remote_id,
                      fmt::format("{:02x}", fmt::join(issuer.public_key(), "")), issuer.name});
            program.tell(issuer.issue({"session", remote_id, hex(program.hear("key"))}));
            EXPECT_EQ(program.hear("host-code"), program.hear("viewer-code"));
            EXPECT_EQ(program.hear("hundredth-frame"), "picture");
            if (closes_first) {
                program.tell("close");
                program.hear("left");
            }
            EXPECT_EQ(program.finish(), 0);
        }
}

} // namespace
} // namespace qn::test

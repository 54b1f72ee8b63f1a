// Strangers who start connection after connection with a host must not keep a real viewer from its direct session.
#include <algorithm>
#include <iostream>

#include <fmt/ranges.h>

#include "proto/src/tls.h"
#include "testkit/src/changing_path.h"
#include "testkit/src/child_process.h"
#include "testkit/src/flood.h"
#include "testkit/src/simulated_link.h"
#include "tests/support/session/scene.h"

namespace qn::test {
namespace {

namespace tls = proto::tls;

using testkit::FloodPlan;
using testkit::Stranger;

struct Path {
    const char* name;
    Duration one_way;
    Duration connect_within; ///< from the viewer's connect to its session
};

struct Case {
    Path path;
    FloodPlan flood;
};

constexpr Path loopback{"Loopback", 0ms, 1s}, slow_path{"RoundTripOf200ms", 100ms, 1500ms};
constexpr int sessions_in_a_row = 5;

/// What the host sees a viewer's packets come from, on either path.
constexpr Ipv4 viewers_ip = localhost;

/// Long enough for connections pushed out by the flood to pile up.
constexpr std::chrono::duration<double> in_full_swing = 2s;

// The thread sanitizer makes each handshake many times as dear, so that the host's transport thread would be full far
// below the strangers' rates. There they come a quarter as fast.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QN_THREAD_SANITIZER
#endif
#endif
#ifdef QN_THREAD_SANITIZER
constexpr double slowdown = 4;
#else
constexpr double slowdown = 1;
#endif

// A host, and one viewer after another that connects to it.
struct Viewers : Scene {
    explicit Viewers(Duration one_way) {
        server.edit_outgoing([this](ServerToPeer& message) {
            auto* info = std::get_if<ServerToPeer::PeerInfo>(&message.value);
            if (!info)
                return;
            announced.put(*info);
            if (link)
                info->host_addrs = {link->lead_to(info->host_addrs.at(0))};
        });
        if (one_way > 0ms)
            link.emplace(testkit::LinkConditions{.delay = one_way});
        establish();
        target = announced.take();
    }

    ~Viewers() { server.stop(); }

    /// A new viewer, which takes the place of the last. Gives how long it took, or why it got no direct session.
    Result<Duration> connect_again() {
        viewer_app = std::make_shared<ViewerRecorder>();
        viewer = std::make_shared<Viewer>(viewer_app);
        auto start = std::chrono::steady_clock::now();
        request();
        accept();
        if (!eventually([&] { return !viewer_app->connected.empty() || !viewer_app->closed.empty(); }))
            return fail("no end to the connect");
        auto took = std::chrono::steady_clock::now() - start;
        if (!viewer_app->closed.empty())
            return fail("closed after {} ms: {}", took / 1ms, viewer_app->closed.take());
        if (!viewer_app->connected.take().direct)
            return fail("through the relay after {} ms", took / 1ms);
        host_app->connected.take();
        return took;
    }

    void expect_direct_sessions_in_a_row(Duration within) {
        for (int session = 0; session < sessions_in_a_row; ++session) {
            auto took = connect_again();
            ASSERT_TRUE(took) << "session " << session << ": " << took.error().text();
            EXPECT_LT(*took, within) << "session " << session;
            std::cout << "session " << session << " in " << *took / 1ms << " ms\n";
        }
    }

    Inbox<ServerToPeer::PeerInfo> announced;
    std::optional<testkit::SimulatedLink> link;
    ServerToPeer::PeerInfo target;
};

struct Flooded : testing::TestWithParam<Case>, Viewers {
    Flooded() : Viewers(GetParam().path.one_way) {}
};

// The strangers run in a process of their own, as they would on another computer, so that their side of each
// handshake does not slow the host's transport thread.
struct Crowd {
    Crowd(const FloodPlan& plan, const ServerToPeer::PeerInfo& host) : process("qn_strangers", arguments(plan, host)) {
        process.hear("flooding");
    }

    static std::vector<std::string> arguments(const FloodPlan& plan, const ServerToPeer::PeerInfo& host) {
        std::vector<std::string> all{plan.kind == Stranger::Handshakes ? "handshakes" : "initials",
                                     std::to_string(plan.per_second), std::to_string(plan.addresses),
                                     std::to_string(host.host_addrs.at(0).port),
                                     fmt::format("{:02x}", fmt::join(host.cert_sha256, ""))};
        if (plan.posing_as)
            all.push_back(to_string(*plan.posing_as));
        return all;
    }

    /// How many have started, and how many a second.
    std::pair<double, double> count() {
        process.tell("count");
        auto answer = process.hear("count");
        auto gap = answer.find(' ');
        return {std::stod(answer.substr(0, gap)), std::stod(answer.substr(gap + 1))};
    }

    testkit::ChildProcess process;
};

TEST_P(Flooded, AViewerStillGetsItsDirectSessionAtOnce) {
    auto plan = GetParam().flood;
    plan.per_second /= slowdown;
    Crowd strangers(plan, target);
    ASSERT_TRUE(eventually([&] { return strangers.count().first >= plan.per_second * in_full_swing.count(); }));
    expect_direct_sessions_in_a_row(GetParam().path.connect_within);
    auto [started, rate] = strangers.count();
    std::cout << started << " strangers, " << rate << " a second\n";
    // The strangers make up at once for attempts that a busy machine held back, so only a flood that cannot keep its
    // pace stays below its rate.
    EXPECT_TRUE(eventually([&] { return strangers.count().second > plan.per_second * 0.9; }));
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (auto path : {loopback, slow_path})
        for (auto flood :
             {FloodPlan{Stranger::Handshakes, 1000, 1}, FloodPlan{Stranger::Handshakes, 300, 64},
              FloodPlan{Stranger::Initials, 1000, 1}, FloodPlan{Stranger::Initials, 800, 256},
              FloodPlan{Stranger::Initials, 4, 4, viewers_ip}, FloodPlan{Stranger::Initials, 1000, 4, viewers_ip}})
            all.push_back({path, flood});
    return all;
}

std::string name_of(const testing::TestParamInfo<Case>& info) {
    const auto& flood = info.param.flood;
    return fmt::format("{}_{}{}ASecondFrom{}", info.param.path.name, static_cast<int>(flood.per_second),
                       flood.kind == Stranger::Handshakes ? "Handshakes" : "Initials",
                       flood.posing_as ? "TheViewersAddress" : std::to_string(flood.addresses));
}

INSTANTIATE_TEST_SUITE_P(Strangers, Flooded, testing::ValuesIn(cases()), name_of);

// Strangers who finish their handshakes from an address of their own, as many as a host lets in from one, and then
// send one packet of each connection from the viewer's address, where they cannot receive. The host checks that
// address, hears no answer, and goes back to theirs. They keep silent.
struct Movers : testing::Test, Viewers {
    static inline const std::size_t count = quic::ServerConfig{}.most_untrusted_per_address;
    static constexpr Ipv4 strangers_ip{127, 2, 0, 1};

    Movers() : Viewers(0ms) {}

    quic::Connection dial(const quic::Endpoint& from, const SocketAddress& to) const {
        auto config = must(tls::client_config(target.cert_sha256, tls::peer_alpn));
        return must(from.connect(config, to, tls::server_name));
    }

    SocketAddress host_address() const { return {localhost, target.host_addrs.at(0).port}; }

    quic::Endpoint dialler = must(quic::Endpoint::bind(std::nullopt, localhost));
    std::vector<std::unique_ptr<testkit::ChangingPath>> paths;
    std::vector<quic::Connection> held;
    std::vector<quic::BiStream> streams;
};

TEST_F(Movers, TakeNoneOfTheViewersPlacesAndKeepTheirOwn) {
    for (std::size_t i = 0; i < count; ++i) {
        auto& path = *paths.emplace_back(std::make_unique<testkit::ChangingPath>(host_address(), strangers_ip));
        auto& connection = held.emplace_back(dial(dialler, path.entrance()));
        must(await(connection.handshake()));
        path.forge_next_from(viewers_ip);
        // The start of an opening message, in a packet that the stranger cannot help sending.
        auto& stream = streams.emplace_back(must(await(connection.open_bi())));
        must(await(stream.send.write_all({1})));
    }
    // The host has given up on the viewer's address once it sends to theirs again.
    auto forged = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return std::ranges::all_of(paths, &testkit::ChangingPath::host_came_back); }));
    std::cout << "back at the strangers' address after " << (std::chrono::steady_clock::now() - forged) / 1ms
              << " ms\n";

    expect_direct_sessions_in_a_row(loopback.connect_within);
    auto own = must(quic::Endpoint::bind(std::nullopt, strangers_ip));
    EXPECT_FALSE(await(timeout(1s, dial(own, host_address()).handshake())));
}

} // namespace
} // namespace qn::test

#include "bench/figures.h"
#include "bench/measure.h"
#include "examples/console.h"
#include "testkit/src/child_process.h"
#include "testkit/src/local_server.h"
#include "testkit/src/simulated_link.h"
#include "testkit/src/token_issuer.h"

namespace qn::bench {

namespace {

using testkit::ChildProcess;

constexpr testkit::LinkConditions slow_link{.bits_per_second = 20e6, .delay = 10ms, .queue = 50ms};
constexpr int skipped_seconds = 2;
constexpr std::size_t keyframe_bytes = 250'000;

// The one or two numbers with which a peer answers.
std::pair<double, double> ask(ChildProcess& peer, const std::string& question) {
    peer.tell(question);
    std::pair<double, double> answer;
    std::istringstream(peer.hear(question.substr(0, question.find(' ')), 60s)) >> answer.first >> answer.second;
    return answer;
}

struct Session {
    /// With `greeting_bytes`, the host sends a keyframe of that size as soon as its viewer is there.
    explicit Session(const Folder& folder, std::optional<testkit::LinkConditions> conditions = std::nullopt,
                     Route route = Route::direct, std::size_t greeting_bytes = 0)
        : link(conditions),
          host(start("host", example::to_hex(issuer.public_key()), folder)),
          viewer(start("viewer", host.hear("identity"), folder)) {
        if (link)
            server.route_through(*link);
        host.hear("registered");
        if (greeting_bytes > 0)
            host.tell(fmt::format("greet {}", greeting_bytes));
        connect("bench", route);
        viewer.hear("rtt");
    }

    /// Connects the peers' newest viewer to their newest host, which is registered as `remote_id`.
    void connect(const std::string& remote_id, Route route) {
        auto key = example::from_hex(viewer.hear("key"));
        if (route == Route::relayed)
            viewer.tell("relay");
        viewer.tell("connect " + issuer.issue({"session-" + remote_id, remote_id, key}));
        host.tell("accept " + host.hear("incoming"));
        if (auto way = viewer.hear("connected"); way != (route == Route::direct ? "direct" : "relayed"))
            throw std::runtime_error("the session is " + way);
    }

    ChildProcess start(const char* role, const std::string& key, const Folder& folder) const {
        return {"qn_bench_peer", {role, std::to_string(server.info().port), server.info().cert_sha256, key, folder}};
    }

    void finish_transfer() {
        if (auto outcome = viewer.hear("finished", 120s); outcome != "ok")
            throw std::runtime_error(outcome);
    }

    std::optional<testkit::SimulatedLink> link;
    testkit::LocalServer server;
    testkit::TokenIssuer issuer;
    ChildProcess host, viewer;
};

} // namespace

Transfer transfer(const Folder& folder, std::string_view direction, const char* file, Route route) {
    Session session(folder, std::nullopt, route);
    auto host_before = ask(session.host, "memory").first, viewer_before = ask(session.viewer, "memory").first;
    auto host_cpu_before = ask(session.host, "cpu").first, viewer_cpu_before = ask(session.viewer, "cpu").first;
    auto seconds = seconds_for([&] {
        session.viewer.tell(fmt::format("{} {}", direction, file));
        session.finish_transfer();
    });
    auto bytes = file_size(folder / file);
    if (file_size(folder / "incoming" / file) != bytes)
        throw std::runtime_error("the file did not arrive");
    remove(folder / "incoming" / file);
    auto gib = static_cast<double>(bytes) / (1 << 30);
    auto host_cpu = (ask(session.host, "cpu").first - host_cpu_before) / gib,
         viewer_cpu = (ask(session.viewer, "cpu").first - viewer_cpu_before) / gib;
    bool viewer_sends = direction == "send";
    return {static_cast<double>(bytes) / seconds,
            std::max(ask(session.host, "memory").second - host_before,
                     ask(session.viewer, "memory").second - viewer_before),
            viewer_sends ? viewer_cpu : host_cpu, viewer_sends ? host_cpu : viewer_cpu};
}

double input_latency(const Folder& folder) {
    Session session(folder);
    ask(session.viewer, "inputs 2");
    return ask(session.host, "ages 0").first;
}

double frame_latency(const Folder& folder) {
    Session session(folder);
    ask(session.host, "frames 3 25000 25000 0 0");
    return ask(session.viewer, "ages 0").first;
}

double first_frame_time(const Folder& folder, Route route) {
    Session session(folder, std::nullopt, route, keyframe_bytes);
    return std::stod(session.viewer.hear("first"));
}

// A host serves one viewer at a time, so each session has a host of its own beside the first.
IdleSessions idle_session_memory(const Folder& folder) {
    constexpr int open_sessions = 100, added = open_sessions - 1;
    Session session(folder);
    auto host_before = ask(session.host, "memory").first, viewer_before = ask(session.viewer, "memory").first;
    for (int number = 1; number <= added; ++number) {
        session.host.tell("another");
        session.host.hear("registered");
        session.viewer.tell("another");
        session.connect(fmt::format("bench-{}", number), Route::direct);
    }
    return {(ask(session.host, "memory").first - host_before) / added,
            (ask(session.viewer, "memory").first - viewer_before) / added};
}

double idle_cpu_share(const Folder& folder) {
    constexpr int seconds = 5;
    Session session(folder);
    auto host_before = ask(session.host, "cpu").first, viewer_before = ask(session.viewer, "cpu").first;
    std::this_thread::sleep_for(seconds * 1s);
    return std::max(ask(session.host, "cpu").first - host_before, ask(session.viewer, "cpu").first - viewer_before) /
           seconds;
}

// 12 Mbit/s: in each 2 s, one keyframe of 250 KB and 119 frames that share the other 2.75 MB.
double steady_frames_dropped(const Folder& folder) {
    Session session(folder, slow_link);
    return ask(session.host, fmt::format("frames 20 23109 250000 120 {}", skipped_seconds)).first;
}

// 40 Mbit/s: 60 frames a second of 83 KB, or of 250 KB when the library asks for a keyframe, as an encoder does.
Overload overload(const Folder& folder) {
    Session session(folder, slow_link);
    ask(session.host, "frames 20 83333 250000 0 0");
    auto [frames_per_second, bytes_per_second] = ask(session.viewer, fmt::format("arrivals {}", skipped_seconds));
    return {ask(session.viewer, fmt::format("ages {}", skipped_seconds)).second, frames_per_second,
            8 * bytes_per_second / slow_link.bits_per_second};
}

// The input stops before the file can have arrived, which takes 16 s at the link's full rate.
SharedLink input_under_transfer(const Folder& folder) {
    Session session(folder, slow_link);
    session.viewer.tell(fmt::format("send {}", small_file));
    ask(session.viewer, "inputs 15");
    session.finish_transfer();
    remove(folder / "incoming" / small_file);
    return {ask(session.host, fmt::format("ages {}", skipped_seconds)).second,
            8 * ask(session.viewer, fmt::format("rate {}", skipped_seconds)).first / slow_link.bits_per_second};
}

} // namespace qn::bench

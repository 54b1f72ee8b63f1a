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

// The one or two numbers with which a peer answers.
std::pair<double, double> ask(ChildProcess& peer, const std::string& question) {
    peer.tell(question);
    std::pair<double, double> answer;
    std::istringstream(peer.hear(question.substr(0, question.find(' ')), 60s)) >> answer.first >> answer.second;
    return answer;
}

struct Session {
    explicit Session(const Folder& folder, std::optional<testkit::LinkConditions> conditions = std::nullopt)
        : link(conditions),
          host(start("host", example::to_hex(issuer.public_key()), folder)),
          viewer(start("viewer", host.hear("identity"), folder)) {
        if (link)
            server.route_through(*link);
        host.hear("registered");
        viewer.tell("connect " + issuer.issue({"session", "bench", example::from_hex(viewer.hear("key"))}));
        host.tell("accept " + host.hear("incoming"));
        if (viewer.hear("connected") != "direct")
            throw std::runtime_error("the session is not direct");
        viewer.hear("rtt");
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

Transfer transfer(const Folder& folder, std::string_view direction) {
    Session session(folder);
    auto host_before = ask(session.host, "memory").first, viewer_before = ask(session.viewer, "memory").first;
    auto seconds = seconds_for([&] {
        session.viewer.tell(fmt::format("{} {}", direction, large_file));
        session.finish_transfer();
    });
    if (file_size(folder / "incoming" / large_file) != large_file_bytes)
        throw std::runtime_error("the file did not arrive");
    remove(folder / "incoming" / large_file);
    return {large_file_bytes / seconds, std::max(ask(session.host, "memory").second - host_before,
                                                 ask(session.viewer, "memory").second - viewer_before)};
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

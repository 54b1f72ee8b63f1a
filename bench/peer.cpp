// A host or a viewer for the benchmark, through the public binding. It obeys the driver line by line.
//   qn_bench_peer host|viewer PORT FINGERPRINT KEY FOLDER
// Input events and frames carry the time at which they were sent, and the other side notes their age.
#include <atomic>
#include <bit>
#include <fstream>
#include <numeric>
#include <thread>

#include "bench/measure.h"
#include "examples/console.h"

namespace qn::bench {
namespace {

using namespace qn_client;
using example::say;

// A series of measurements, of which the first seconds can be left out.
class Series {
public:
    void add(double value) {
        auto now = now_seconds();
        std::lock_guard lock(mutex_);
        samples_.emplace_back(now, value);
    }

    std::vector<double> take(double skipped_seconds) {
        std::lock_guard lock(mutex_);
        std::vector<double> values;
        for (auto [time, value] : samples_)
            if (time >= samples_.front().first + skipped_seconds)
                values.push_back(value);
        samples_.clear();
        return values;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<double, double>> samples_;
};

Series ages, progress_times, progress_bytes, frame_times, frame_bytes;
std::atomic<bool> keyframe_wanted = true;
std::atomic<std::size_t> greeting_bytes = 0; ///< of the keyframe that the host sends as soon as its viewer is there
std::atomic<double> connect_time = 0;        ///< of the viewer's latest `connect`, until a frame arrives

VideoFrame empty_frame(bool keyframe, std::size_t bytes) {
    VideoFrame frame{0, keyframe, VideoCodec::H264, 1920, 1080};
    frame.data.resize(bytes);
    frame.capture_us = std::bit_cast<std::uint64_t>(now_seconds());
    return frame;
}

struct HostSide : HostDelegate {
    explicit HostSide(std::string path) : folder(std::move(path)) {}

    void on_registered(std::string) override { say("registered"); }
    void on_incoming(std::string session_id, std::string, bool) override { say("incoming", session_id); }
    void on_keyframe_requested() override { keyframe_wanted = true; }

    void on_viewer_connected(std::string, bool, std::string, std::vector<VideoCodec>) override {
        if (auto bytes = greeting_bytes.load(); bytes > 0 && host != nullptr)
            host->send_frame(empty_frame(true, bytes));
    }
    std::optional<std::string> incoming_files_folder() override { return folder + "/incoming"; }
    std::optional<std::string> shared_files_root() override { return folder; }

    void on_input(InputEvent event) override {
        ages.add(now_seconds() - std::bit_cast<double>(std::get<InputEvent::MouseMove>(event.value)));
    }

    const std::string folder;
    const Host* host = nullptr; ///< set before it starts
};

struct ViewerSide : ViewerDelegate {
    void on_connected(bool direct, std::string) override { say("connected", direct ? "direct" : "relayed"); }
    void on_rtt(double) override { say("rtt"); }
    void on_frame(VideoFrame frame) override {
        auto now = now_seconds();
        ages.add(now - std::bit_cast<double>(frame.capture_us));
        if (auto since = connect_time.exchange(0); since > 0)
            say("first", std::to_string(now - since));
        frame_times.add(now);
        frame_bytes.add(static_cast<double>(frame.data.size()));
    }

    void on_files_progress(std::string, std::uint32_t, std::uint32_t, std::uint64_t sent, std::uint64_t) override {
        progress_times.add(now_seconds());
        progress_bytes.add(static_cast<double>(sent));
    }

    void on_files_finished(std::uint32_t, std::uint32_t, std::optional<std::string> error) override {
        say("finished", error.value_or("ok"));
    }

    void on_download_finished(std::uint32_t, std::uint32_t, std::string, std::optional<std::string> error) override {
        say("finished", error.value_or("ok"));
    }
};

void repeat(double per_second, double seconds, auto action) {
    auto start = std::chrono::steady_clock::now();
    for (int tick = 0; tick < per_second * seconds; ++tick) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(tick / per_second));
        action(tick);
    }
}

// frames SECONDS DELTA_BYTES KEY_BYTES KEY_EVERY SKIPPED_SECONDS; answers with the number dropped.
void send_frames(const Host& host, std::istream& words) {
    constexpr int per_second = 60;
    int seconds = 0, key_every = 0, skipped_seconds = 0, dropped = 0;
    std::size_t delta_bytes = 0, key_bytes = 0;
    words >> seconds >> delta_bytes >> key_bytes >> key_every >> skipped_seconds;
    repeat(per_second, seconds, [&](int tick) {
        bool keyframe = keyframe_wanted.exchange(false) || (key_every > 0 && tick % key_every == 0);
        auto frame = empty_frame(keyframe, keyframe ? key_bytes : delta_bytes);
        frame.sequence = tick;
        if (!host.send_frame(frame) && tick >= skipped_seconds * per_second)
            ++dropped;
    });
    say("frames", dropped);
}

// inputs SECONDS
void send_inputs(const Viewer& viewer, std::istream& words) {
    constexpr int per_second = 250;
    double seconds = 0;
    words >> seconds;
    repeat(per_second, seconds, [&](int) { viewer.send_input({std::bit_cast<InputEvent::MouseMove>(now_seconds())}); });
    say("inputs");
}

double status_mib(std::string_view name) {
    std::ifstream status("/proc/self/status");
    double kib = 0;
    for (std::string word; status >> word;)
        if (word == name)
            status >> kib;
    return kib / 1024;
}

// What both roles answer.
void report(const std::string& question, const std::string& rest) {
    if (question == "ages") {
        auto values = ages.take(std::stod(rest));
        say("ages", quantile(values, 0.5), quantile(values, 0.99));
    } else if (question == "rate") {
        auto times = progress_times.take(std::stod(rest)), bytes = progress_bytes.take(std::stod(rest));
        say("rate", (bytes.back() - bytes.front()) / (times.back() - times.front()));
    } else if (question == "arrivals") {
        auto times = frame_times.take(std::stod(rest)), bytes = frame_bytes.take(std::stod(rest));
        auto seconds = times.back() - times.front();
        say("arrivals", static_cast<double>(times.size() - 1) / seconds,
            (std::accumulate(bytes.begin(), bytes.end(), 0.0) - bytes.front()) / seconds);
    } else if (question == "memory") {
        say("memory", status_mib("VmRSS:"), status_mib("VmHWM:"));
    } else if (question == "cpu") {
        timespec used{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        say("cpu", std::to_string(static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9));
    }
}

void be_host(const ServerInfo& server, const Bytes& api_key, const std::string& folder) {
    auto identity = generate_identity_key();
    say("identity", example::to_hex(identity.public_));
    auto side = std::make_shared<HostSide>(folder);
    Host host(side);
    side->host = &host;
    host.start(server, "bench", identity.secret, {api_key}, "");
    // Further hosts, each under a name of its own, hold idle sessions. The newest takes the next viewer.
    std::vector<Host> others;
    example::read_commands([&](const std::string& command, const std::string& rest) {
        std::istringstream words(rest);
        if (command == "accept")
            (others.empty() ? host : others.back()).accept(rest);
        else if (command == "another")
            others.emplace_back(std::make_shared<HostSide>(folder))
                .start(server, "bench-" + std::to_string(others.size()), identity.secret, {api_key}, "");
        else if (command == "greet")
            greeting_bytes = std::stoul(rest);
        else if (command == "frames")
            send_frames(host, words);
        else
            report(command, rest);
    });
}

// The clock of the first frame starts at the call, as an app's would.
void connect(const Viewer& viewer, const ServerInfo& server, const std::string& token, const Bytes& host_key) {
    connect_time = now_seconds();
    viewer.connect(server, token, host_key);
}

void be_viewer(const ServerInfo& server, const Bytes& host_key, const std::string& folder) {
    Viewer viewer(std::make_shared<ViewerSide>());
    say("key", example::to_hex(viewer.new_session_key()));
    // Further viewers, for idle sessions. The newest is the one that connects.
    std::vector<Viewer> others;
    auto newest = [&]() -> Viewer& { return others.empty() ? viewer : others.back(); };
    example::read_commands([&](const std::string& command, const std::string& rest) {
        std::istringstream words(rest);
        if (command == "connect")
            connect(newest(), server, rest, host_key);
        else if (command == "relay")
            newest().set_force_relay(true);
        else if (command == "another")
            say("key", example::to_hex(others.emplace_back(std::make_shared<ViewerSide>()).new_session_key()));
        else if (command == "inputs")
            send_inputs(viewer, words);
        else if (command == "send")
            viewer.send_files({folder + "/" + rest});
        else if (command == "download")
            viewer.download({rest}, folder + "/incoming");
        else
            report(command, rest);
    });
}

} // namespace
} // namespace qn::bench

int main(int argc, char** argv) {
    if (argc != 6)
        return 2;
    auto play = std::string_view(argv[1]) == "host" ? qn::bench::be_host : qn::bench::be_viewer;
    play({"127.0.0.1", static_cast<std::uint16_t>(std::stoi(argv[2])), argv[3]}, example::from_hex(argv[4]), argv[5]);
}

// Measures the library against its targets, prints a table, and writes the figures as one flat JSON object: each
// figure's median over the runs as KEY, beside its worst run as KEY_worst and its best as KEY_best.
//   qn_bench JSON_FILE [GROUP...]    the groups are: rate, latency, pixels, idle, link
#include <fstream>
#include <future>
#include <map>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/utility.h"
#include "bench/figures.h"
#include "bench/measure.h"
#include "bench/spread.h"

namespace qn::bench {
namespace {

constexpr int runs = 3;

// In the table's order. A figure that none names is taken as a cost, of which less is better.
constexpr std::array known_figures{
    Figure{"stream_vs_reference", true, 1.5},
    Figure{"send_vs_reference", true, 1.0},
    Figure{"download_vs_reference", true, 1.0},
    Figure{"input_vs_udp_rtt", false, 4},
    Figure{"frame_vs_udp_rtt", false, 10},
    Figure{"to_nv12_vs_libyuv", false, 2},
    Figure{"to_bgra_vs_libyuv", false, 2},
    Figure{"transfer_rss_mib", false, 48},
    Figure{"idle_cpu_percent", false, 0.2},
    Figure{"steady_frames_dropped", false, 0},
    Figure{"overload_frame_age_p99_ms", false, 300},
    Figure{"overload_frames_link_percent", true, 50},
    Figure{"overload_frames_per_second", true},
    Figure{"input_under_transfer_p99_ms", false, 130},
    Figure{"link_use_percent", true, 90},
    Figure{"relayed_send_vs_direct", true},
    Figure{"sender_cpu_seconds_per_gib", false},
    Figure{"receiver_cpu_seconds_per_gib", false},
    Figure{"first_frame_ms", false},
    Figure{"first_frame_relayed_ms", false},
    Figure{"idle_session_host_mib", false},
    Figure{"idle_session_viewer_mib", false},
};

Figure figure_named(const std::string& key) {
    auto known = std::ranges::find(known_figures, key, &Figure::key);
    return known != known_figures.end() ? *known : Figure{key.c_str(), false};
}

using Figures = std::map<std::string, double>;

Figures measure_rates(const Folder& folder) {
    auto reference = reference_rate(folder), stream = stream_rate();
    auto send = transfer(folder, "send"), download = transfer(folder, "download");
    auto relayable = transfer(folder, "send", relayable_file),
         relayed = transfer(folder, "send", relayable_file, Route::relayed);
    fmt::print(
        "MB/s: reference {:.0f}, stream {:.0f}, send {:.0f}, download {:.0f}; {} MiB sent {:.0f}, relayed {:.0f}\n",
        reference / 1e6, stream / 1e6, send.rate / 1e6, download.rate / 1e6, relayable_file_bytes >> 20,
        relayable.rate / 1e6, relayed.rate / 1e6);
    return {{"stream_vs_reference", stream / reference},
            {"send_vs_reference", send.rate / reference},
            {"download_vs_reference", download.rate / reference},
            {"transfer_rss_mib", std::max(send.memory_growth_mib, download.memory_growth_mib)},
            {"relayed_send_vs_direct", relayed.rate / relayable.rate},
            {"sender_cpu_seconds_per_gib", send.sender_cpu_seconds_per_gib},
            {"receiver_cpu_seconds_per_gib", send.receiver_cpu_seconds_per_gib}};
}

Figures measure_latencies(const Folder& folder) {
    auto trip = udp_round_trip(), input = input_latency(folder), frame = frame_latency(folder);
    fmt::print("µs: UDP round trip {:.1f}, input {:.1f}, frame {:.1f}\n", trip * 1e6, input * 1e6, frame * 1e6);
    return {{"input_vs_udp_rtt", input / trip},
            {"frame_vs_udp_rtt", frame / trip},
            {"first_frame_ms", 1000 * first_frame_time(folder, Route::direct)},
            {"first_frame_relayed_ms", 1000 * first_frame_time(folder, Route::relayed)}};
}

Figures measure_pixels(const Folder&) {
    return {{"to_nv12_vs_libyuv", to_nv12_over_libyuv()}, {"to_bgra_vs_libyuv", to_bgra_over_libyuv()}};
}

Figures measure_idle(const Folder& folder) {
    auto sessions = idle_session_memory(folder);
    return {{"idle_cpu_percent", 100 * idle_cpu_share(folder)},
            {"idle_session_host_mib", sessions.host_mib},
            {"idle_session_viewer_mib", sessions.viewer_mib}};
}

// Each has a link of its own and needs little of the processor, so they run side by side.
Figures measure_link(const Folder& folder) {
    auto steady = std::async(std::launch::async, steady_frames_dropped, folder);
    auto loaded = std::async(std::launch::async, overload, folder);
    auto shared = input_under_transfer(folder);
    auto frames = loaded.get();
    return {{"steady_frames_dropped", steady.get()},
            {"overload_frame_age_p99_ms", 1000 * frames.age_p99},
            {"overload_frames_per_second", frames.frames_per_second},
            {"overload_frames_link_percent", 100 * frames.share_of_link},
            {"input_under_transfer_p99_ms", 1000 * shared.input_p99},
            {"link_use_percent", 100 * shared.share_of_link}};
}

void write_noise(const Folder& path, std::size_t bytes) {
    std::vector<std::uint64_t> words(1 << 17);
    std::ranges::generate(words, std::mt19937_64());
    std::ofstream file(path, std::ios::binary);
    file.exceptions(std::ios::badbit | std::ios::failbit);
    for (std::size_t piece = words.size() * 8; bytes > 0; bytes -= piece) {
        piece = std::min(piece, bytes);
        file.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(piece));
    }
}

std::map<std::string, Spread> measure(const std::vector<std::string_view>& wanted) {
    auto folder = Folder("/dev/shm") / fmt::format("qn-bench-{:08x}", std::random_device()());
    create_directories(folder / "incoming");
    OnExit clean_up([&] { remove_all(folder); });
    write_noise(folder / large_file, large_file_bytes);
    write_noise(folder / small_file, small_file_bytes);
    write_noise(folder / relayable_file, relayable_file_bytes);

    std::map<std::string, std::vector<double>> samples;
    using Group = std::pair<std::string_view, Figures (*)(const Folder&)>;
    for (auto [name, measure_once] :
         {Group{"rate", measure_rates}, Group{"latency", measure_latencies}, Group{"pixels", measure_pixels},
          Group{"idle", measure_idle}, Group{"link", measure_link}})
        for (int run = 0; run < runs && (wanted.empty() || std::ranges::count(wanted, name) > 0); ++run)
            for (const auto& [key, value] : measure_once(folder))
                samples[key].push_back(value);

    std::map<std::string, Spread> spreads;
    for (const auto& [key, values] : samples)
        spreads[key] = spread_of(values, figure_named(key).at_least);
    return spreads;
}

void print_row(const Figure& figure, const Spread& spread) {
    std::string target;
    if (figure.target)
        target = fmt::format("{} {}{}", figure.at_least ? "≥" : "≤", *figure.target,
                             holds(figure, spread) ? "" : "   MISSED");
    fmt::print("{:<30}{:>10.2f}{:>10.2f}   {}\n", figure.key, spread.median, spread.worst, target);
}

void print_table(const std::map<std::string, Spread>& spreads) {
    fmt::print("\n{:<30}{:>10}{:>10}   target\n", "figure", "median", "worst");
    for (const auto& figure : known_figures)
        if (auto spread = spreads.find(figure.key); spread != spreads.end())
            print_row(figure, spread->second);
    for (const auto& [key, spread] : spreads)
        if (std::ranges::count(known_figures, key, &Figure::key) == 0)
            print_row(figure_named(key), spread);
}

nlohmann::json as_json(const std::map<std::string, Spread>& spreads) {
    auto json = nlohmann::json::object();
    for (const auto& [key, spread] : spreads) {
        json[key] = spread.median;
        json[key + "_worst"] = spread.worst;
        json[key + "_best"] = spread.best;
    }
    return json;
}

} // namespace
} // namespace qn::bench

int main(int argc, char** argv) try {
    if (argc < 2)
        throw std::invalid_argument("usage: qn_bench JSON_FILE [GROUP...]");
    if (std::string_view(argv[1]) == "--drain")
        return qn::bench::drain_stream(), 0;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    auto spreads = qn::bench::measure({argv + 2, argv + argc});
    qn::bench::print_table(spreads);
    std::ofstream(argv[1]) << qn::bench::as_json(spreads).dump(2) << '\n';
} catch (const std::exception& failure) {
    fmt::print(stderr, "{}\n", failure.what());
    return 1;
}

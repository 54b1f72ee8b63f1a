// Measures the library against its targets, prints a table, and writes the figures as one flat JSON object.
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

namespace qn::bench {
namespace {

constexpr int runs = 3;

struct Target {
    const char* key;
    bool at_least;
    double bound;
};

constexpr std::array targets{
    Target{"stream_vs_reference", true, 1.5},
    Target{"send_vs_reference", true, 1.0},
    Target{"download_vs_reference", true, 1.0},
    Target{"input_vs_udp_rtt", false, 4},
    Target{"frame_vs_udp_rtt", false, 10},
    Target{"to_nv12_vs_libyuv", false, 2},
    Target{"to_bgra_vs_libyuv", false, 2},
    Target{"transfer_rss_mib", false, 48},
    Target{"idle_cpu_percent", false, 0.2},
    Target{"steady_frames_dropped", false, 0},
    Target{"overload_frame_age_p99_ms", false, 500},
    Target{"input_under_transfer_p99_ms", false, 200},
    Target{"link_use_percent", true, 85},
};

using Figures = std::map<std::string, double>;

Figures measure_rates(const Folder& folder) {
    auto reference = reference_rate(folder), stream = stream_rate();
    auto send = transfer(folder, "send"), download = transfer(folder, "download");
    fmt::print("MB/s: reference {:.0f}, stream {:.0f}, send {:.0f}, download {:.0f}\n", reference / 1e6, stream / 1e6,
               send.rate / 1e6, download.rate / 1e6);
    return {{"stream_vs_reference", stream / reference},
            {"send_vs_reference", send.rate / reference},
            {"download_vs_reference", download.rate / reference},
            {"transfer_rss_mib", std::max(send.memory_growth_mib, download.memory_growth_mib)}};
}

Figures measure_latencies(const Folder& folder) {
    auto trip = udp_round_trip(), input = input_latency(folder), frame = frame_latency(folder);
    fmt::print("µs: UDP round trip {:.1f}, input {:.1f}, frame {:.1f}\n", trip * 1e6, input * 1e6, frame * 1e6);
    return {{"input_vs_udp_rtt", input / trip}, {"frame_vs_udp_rtt", frame / trip}};
}

Figures measure_pixels(const Folder&) {
    return {{"to_nv12_vs_libyuv", to_nv12_over_libyuv()}, {"to_bgra_vs_libyuv", to_bgra_over_libyuv()}};
}

Figures measure_idle(const Folder& folder) {
    return {{"idle_cpu_percent", 100 * idle_cpu_share(folder)}};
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

Figures measure(const std::vector<std::string_view>& wanted) {
    auto folder = Folder("/dev/shm") / fmt::format("qn-bench-{:08x}", std::random_device()());
    create_directories(folder / "incoming");
    OnExit clean_up([&] { remove_all(folder); });
    write_noise(folder / large_file, large_file_bytes);
    write_noise(folder / small_file, small_file_bytes);

    std::map<std::string, std::vector<double>> samples;
    using Group = std::pair<std::string_view, Figures (*)(const Folder&)>;
    for (auto [name, measure_once] :
         {Group{"rate", measure_rates}, Group{"latency", measure_latencies}, Group{"pixels", measure_pixels},
          Group{"idle", measure_idle}, Group{"link", measure_link}})
        for (int run = 0; run < runs && (wanted.empty() || std::ranges::count(wanted, name) > 0); ++run)
            for (const auto& [key, value] : measure_once(folder))
                samples[key].push_back(value);

    Figures medians;
    for (const auto& [key, values] : samples)
        medians[key] = quantile(values, 0.5);
    return medians;
}

void print_table(const Figures& figures) {
    fmt::print("\n{:<30}{:>10}   target\n", "figure", "measured");
    for (auto [key, at_least, bound] : targets) {
        if (auto figure = figures.find(key); figure != figures.end()) {
            bool holds = at_least ? figure->second >= bound : figure->second <= bound;
            fmt::print("{:<30}{:>10.2f}   {} {}{}\n", key, figure->second, at_least ? "≥" : "≤", bound,
                       holds ? "" : "   MISSED");
        }
    }
}

} // namespace
} // namespace qn::bench

int main(int argc, char** argv) try {
    if (argc < 2)
        throw std::invalid_argument("usage: qn_bench JSON_FILE [GROUP...]");
    if (std::string_view(argv[1]) == "--drain")
        return qn::bench::drain_stream(), 0;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    auto figures = qn::bench::measure({argv + 2, argv + argc});
    qn::bench::print_table(figures);
    std::ofstream(argv[1]) << nlohmann::json(figures).dump(2) << '\n';
} catch (const std::exception& failure) {
    fmt::print(stderr, "{}\n", failure.what());
    return 1;
}

// One run of each measurement. Rates are in bytes a second and times in seconds. A failure is thrown.
#pragma once

#include <filesystem>
#include <string_view>

namespace qn::bench {

/// On tmpfs, with the files to transfer.
using Folder = std::filesystem::path;

constexpr auto large_file = "large", small_file = "small";
constexpr std::size_t large_file_bytes = 1 << 30, small_file_bytes = 40'000'000;

// The yardsticks.
double reference_rate(const Folder& folder);
double udp_round_trip();
double to_nv12_over_libyuv();
double to_bgra_over_libyuv();

/// One bare stream, to a second process that runs `drain_stream`.
double stream_rate();
void drain_stream();

// Direct sessions on loopback.
struct Transfer {
    double rate, memory_growth_mib;
};
Transfer transfer(const Folder& folder, std::string_view direction);
double input_latency(const Folder& folder);
double frame_latency(const Folder& folder);
double idle_cpu_share(const Folder& folder);

// Sessions over the simulated link.
struct SharedLink {
    double input_p99, share_of_link;
};
/// Of frames offered at twice the link's rate.
struct Overload {
    double age_p99, frames_per_second, share_of_link;
};
double steady_frames_dropped(const Folder& folder);
Overload overload(const Folder& folder);
SharedLink input_under_transfer(const Folder& folder);

} // namespace qn::bench

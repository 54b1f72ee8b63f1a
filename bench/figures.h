// One run of each measurement. Rates are in bytes a second and times in seconds. A failure is thrown.
#pragma once

#include <filesystem>
#include <string_view>

namespace qn::bench {

/// On tmpfs, with the files to transfer.
using Folder = std::filesystem::path;

constexpr auto large_file = "large", small_file = "small", relayable_file = "relayable";
constexpr std::size_t large_file_bytes = 1 << 30, small_file_bytes = 40'000'000;
constexpr std::size_t relayable_file_bytes = 100 << 20; ///< the most that a relayed session takes in one file

// The yardsticks.
double reference_rate(const Folder& folder);
double udp_round_trip();
double to_nv12_over_libyuv();
double to_bgra_over_libyuv();

/// One bare stream, to a second process that runs `drain_stream`.
double stream_rate();
void drain_stream();

// Sessions on loopback, direct unless said.
enum class Route { direct, relayed };
struct Transfer {
    double rate, memory_growth_mib;
    double sender_cpu_seconds_per_gib, receiver_cpu_seconds_per_gib;
};
Transfer transfer(const Folder& folder, std::string_view direction, const char* file = large_file,
                  Route route = Route::direct);
double input_latency(const Folder& folder);
double frame_latency(const Folder& folder);
/// From `Viewer::connect` to the first frame, a keyframe that the host sends as soon as the session is up.
double first_frame_time(const Folder& folder, Route route);
/// What one more idle session costs each side, with many open.
struct IdleSessions {
    double host_mib, viewer_mib;
};
IdleSessions idle_session_memory(const Folder& folder);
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

// What a `Viewer` and the tasks of one of its sessions have in common. Any thread may use it.
#pragma once

#include <atomic>

#include "base/src/channel.h"
#include "client/src/audio/player.h"
#include "client/src/viewer/download.h"
#include "client/src/viewer/send_files.h"
#include "proto/src/peer_messages.h"
#include "quic/src/endpoint.h"

namespace qn {

/// What is known of one connection. It keeps its values after the session has ended, until the next connect.
struct ViewerShared {
    ViewerShared() = default;
    ViewerShared(std::uint64_t connect, std::shared_ptr<const std::atomic<std::uint64_t>> latest_connect)
        : connect(connect), latest_connect(std::move(latest_connect)) {}

    /// The app has begun a later connect.
    bool superseded() const { return latest_connect && *latest_connect != connect; }

    Locked<std::optional<std::string>> share_name;
    viewer::ListingSizes listing_sizes;
    Locked<std::vector<Resolution>> resolutions;
    Locked<std::optional<audio::AudioPlayer>> player;
    std::atomic<std::uint32_t> audio_packets = 0;
    std::atomic<bool> can_set_resolution = false;
    std::atomic<bool> established = false;
    std::atomic<bool> connection_lost = false;
    std::atomic<bool> closed_by_app = false; ///< an end that the app is not told of
    std::atomic<bool> parting = false;       ///< the app has closed it, and its writer delivers the goodbye
    Event parted;                            ///< the host has the goodbye
    std::atomic<bool> host_too_old = false;
    std::atomic<bool> can_play_audio = false;
    std::atomic<bool> audio_wanted = false;
    const std::uint64_t connect = 0; ///< which of the `Viewer`'s connects made it
    const std::shared_ptr<const std::atomic<std::uint64_t>> latest_connect;
};

/// The `Viewer`'s end of a session, from `connect` to `close`.
struct SessionHandle {
    std::shared_ptr<ViewerShared> shared;
    quic::Endpoint endpoint;
    Sender<ViewerToHost> outgoing;
    Sender<viewer::SendCommand> send_commands;
    Sender<viewer::DownloadCommand> download_commands;
    TaskHandle task;
};

/// The session's end of the same queues.
struct SessionQueues {
    Channel<ViewerToHost> outgoing;
    Receiver<viewer::SendCommand> send_commands;
    Receiver<viewer::DownloadCommand> download_commands;
};

} // namespace qn

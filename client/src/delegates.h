// What the app implements in order to hear from a host or a viewer. The order is that of the C function tables.
// Calls come from any thread, also at the same time, and never under a lock. An operation that throws ends the
// task, the thread or the exported call that made it.
#pragma once

#include <optional>

#include "proto/src/records.h"

namespace qn {

class HostDelegate {
public:
    virtual ~HostDelegate() = default;

    virtual void on_registered(std::string remote_id) = 0;
    virtual void on_incoming(std::string session_id, std::string user_id, bool unattended) = 0;
    virtual void on_viewer_connected(std::string session_id, bool direct, std::string security_code,
                                     std::vector<VideoCodec> codecs) = 0;
    virtual void on_viewer_disconnected(std::string session_id, std::string reason) = 0;
    virtual void on_keyframe_requested() = 0;
    virtual void on_error(std::string message) = 0;
    virtual void on_disconnected(std::string reason) = 0;
    virtual void on_input(InputEvent event) = 0;
    virtual void on_clipboard(std::string text) = 0;
    virtual void on_select_display(std::uint32_t display_id) = 0;
    virtual bool can_change_resolution() = 0;
    virtual void on_set_resolution(std::uint32_t width, std::uint32_t height) = 0;
    virtual std::optional<std::string> incoming_files_folder() = 0;
    virtual void on_files_received(std::string folder, std::vector<std::string> names) = 0;
    virtual std::optional<std::string> shared_files_root() = 0;
    virtual void on_files_downloaded(std::vector<std::string> names) = 0;
    virtual bool audio_allowed() = 0;
    virtual void on_audio_sending(bool sending) = 0;
};

class ViewerDelegate {
public:
    virtual ~ViewerDelegate() = default;

    virtual void on_status(std::string status) = 0;
    virtual void on_connected(bool direct, std::string security_code) = 0;
    virtual void on_frame(VideoFrame frame) = 0;
    virtual void on_rtt(double milliseconds) = 0;
    virtual void on_closed(std::string reason) = 0;
    virtual void on_displays(std::vector<DisplayInfo> displays, std::uint32_t current) = 0;
    virtual void on_control_allowed(bool allowed) = 0;
    virtual void on_clipboard(std::string text) = 0;
    virtual void on_files_progress(std::string name, std::uint32_t index, std::uint32_t count, std::uint64_t sent,
                                   std::uint64_t total) = 0;
    virtual void on_files_finished(std::uint32_t sent, std::uint32_t count, std::optional<std::string> error) = 0;
    virtual void on_dir_listing(std::uint32_t req, std::string path, std::vector<RemoteEntry> entries,
                                std::optional<std::string> error) = 0;
    virtual void on_download_progress(std::string name, std::uint32_t index, std::uint32_t count,
                                      std::uint64_t received, std::uint64_t total) = 0;
    virtual void on_download_finished(std::uint32_t received, std::uint32_t count, std::string folder,
                                      std::optional<std::string> error) = 0;
    virtual void on_audio(bool on, std::optional<std::string> error) = 0;
};

} // namespace qn

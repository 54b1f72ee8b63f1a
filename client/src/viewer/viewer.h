// The controlling side of a session. Any thread may call it, and no method waits for the network:
// commands are queued, or dropped when there is no session or no room, and answers come through the delegate.
#pragma once

#include <atomic>
#include <memory>

#include "base/src/locked.h"
#include "client/src/core_error.h"
#include "client/src/delegates.h"
#include "client/src/net/server_info.h"
#include "proto/src/e2e.h"

namespace qn {

struct SessionHandle;
struct ViewerShared;

namespace viewer {
struct ConnectRequest;
}

class Viewer {
public:
    explicit Viewer(std::shared_ptr<ViewerDelegate> delegate);
    ~Viewer();

    /// Makes the key for the next `connect`, and gives its public half for the session token.
    Bytes new_session_key();
    void set_supported_codecs(std::vector<VideoCodec> codecs);
    void set_force_relay(bool force) { force_relay_ = force; }

    /// Closes the previous session and starts connecting. Throws when called from a callback of the runtime.
    CoreResult<> connect(ServerInfo server, std::string session_token, const Bytes& host_key);
    void close();
    bool connection_lost() const;

    void request_keyframe();
    void select_display(std::uint32_t display_id);
    /// Fails for a text that is too large to send.
    CoreResult<> send_clipboard(std::string text);
    void send_input(InputEvent event);

    bool can_set_resolution() const;
    std::vector<Resolution> remote_resolutions() const;
    void set_resolution(std::uint32_t width, std::uint32_t height);

    bool can_play_audio() const;
    std::uint32_t audio_packets_received() const;
    /// Switching on waits for the output device, for a few seconds at most.
    void set_audio(bool on);

    CoreResult<> send_files(std::vector<std::string> paths);
    void cancel_files();

    bool can_browse() const;
    std::optional<std::string> browse_root_name() const;
    std::uint32_t browse(std::string path);
    CoreResult<> download(std::vector<std::string> paths, std::string folder);
    void cancel_download();

private:
    void start_session(viewer::ConnectRequest request, std::uint64_t connect);
    /// False when the session's queue had no room for it. Without a session, or once its writer has ended, the
    /// message is dropped all the same.
    bool send_command(ViewerToHost command);
    std::shared_ptr<ViewerShared> shared() const { return shared_.copy(); }

    const std::shared_ptr<ViewerDelegate> delegate_;
    Locked<std::unique_ptr<SessionHandle>> session_;
    Locked<std::vector<VideoCodec>> codecs_{{VideoCodec::Hevc, VideoCodec::H264}};
    Locked<std::shared_ptr<ViewerShared>> shared_;
    std::atomic<std::uint32_t> next_browse_req_ = 1;
    std::atomic<bool> force_relay_ = false;
    Locked<std::optional<Secret>> session_key_;
    const std::shared_ptr<std::atomic<std::uint64_t>> connects_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

} // namespace qn

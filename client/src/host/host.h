// Makes this computer reachable, and carries the app's screen, sound and answers to the current viewer.
// Any thread may call it. Only `start` waits; without a running host the other methods do nothing.
#pragma once

#include <memory>

#include "base/src/locked.h"
#include "client/src/core_error.h"
#include "client/src/delegates.h"
#include "client/src/net/server_info.h"
#include "proto/src/wiping.h"

namespace qn {

struct HostShared;

class Host {
public:
    explicit Host(std::shared_ptr<HostDelegate> delegate) : delegate_(std::move(delegate)) {}
    ~Host();

    /// Stops a running host, then waits until the server has answered the registration.
    /// Throws when called from a callback of the runtime.
    CoreResult<> start(const ServerInfo& server, const std::string& device_token, const SecretBytes& identity_secret,
                       const std::vector<Bytes>& api_keys, const std::string& issuer);
    void stop();

    void accept(std::string session_id);
    /// Fails, and leaves the request waiting, for a reason that is too large to send.
    CoreResult<> reject(std::string session_id, std::string reason);
    bool has_viewer() const;
    void disconnect_viewer(std::string reason);

    /// False when the frame was dropped, or is too large to send. After a drop only a keyframe is taken.
    bool send_frame(VideoFrame frame);
    /// These three fail for what is too large to send, and then change nothing. The sizes go out again under the id of
    /// each display that `set_displays` shows, so that may fail for them too.
    CoreResult<> set_displays(std::vector<DisplayInfo> displays, std::uint32_t current);
    CoreResult<> set_resolutions(std::vector<Resolution> sizes);
    CoreResult<> send_clipboard(std::string text);
    void set_control_allowed(bool allowed);
    void push_audio(const std::vector<float>& samples, std::uint32_t sample_rate, std::uint32_t channels);

private:
    std::shared_ptr<HostShared> shared() const { return running_.copy(); }

    const std::shared_ptr<HostDelegate> delegate_;
    Locked<std::shared_ptr<HostShared>> running_;
};

} // namespace qn

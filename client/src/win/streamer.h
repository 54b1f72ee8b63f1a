// Captures one display, encodes it and hands the frames on, all on a thread of its own ("qn-capture").
// Any thread may call it.
#pragma once

#include <functional>
#include <optional>

#include "client/src/core_error.h"
#include "proto/src/records.h"

namespace qn {

/// Takes each encoded frame, on the capture thread, and says whether it was queued.
using FrameSink = std::move_only_function<bool(VideoFrame)>;

class ScreenStreamer {
public:
    ScreenStreamer();
    ~ScreenStreamer();

    /// Stops a running capture first. The capture thread keeps `sink` until it ends.
    CoreResult<> start(FrameSink sink, std::uint32_t display_id, std::uint32_t fps, std::uint32_t bitrate);
    void stop();

    void request_keyframe();
    void set_bitrate(std::uint32_t bitrate);
    bool is_hardware() const;
    std::optional<std::string> last_error() const;
};

} // namespace qn

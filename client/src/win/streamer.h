// Captures one display, encodes it and hands the frames on, all on a thread of its own ("qn-capture").
// Any thread may call it.
#pragma once

#include <optional>

#include "client/src/core_error.h"
#include "client/src/win/plain/worker_slot.h"
#include "proto/src/records.h"

namespace qn {

/// Takes each encoded frame, on the capture thread, and says whether it was queued.
using FrameSink = std::move_only_function<bool(VideoFrame)>;

/// What the app's threads and the capture thread tell each other.
struct StreamerCells {
    std::atomic<bool> keyframe_requested = true;
    std::atomic<std::uint32_t> bitrate = 12'000'000;
    std::atomic<bool> hardware = false;
    Locked<std::optional<std::string>> last_error_slot;
};

class ScreenStreamer {
public:
    /// Stops a running capture first. The capture thread keeps `sink` until it ends.
    CoreResult<> start(FrameSink sink, std::uint32_t display_id, std::uint32_t fps, std::uint32_t bitrate);

    /// Waits for the capture thread to end, unless called from it. Destruction does the same.
    void stop() { worker_.stop(); }

    void request_keyframe() { cells_->keyframe_requested = true; }
    void set_bitrate(std::uint32_t bitrate) { cells_->bitrate = bitrate; }
    bool is_hardware() const { return cells_->hardware; }

    /// Why the capture ended by itself, until the next `start`.
    std::optional<std::string> last_error() const { return cells_->last_error_slot.copy(); }

private:
    const std::shared_ptr<StreamerCells> cells_ = std::make_shared<StreamerCells>();
    win::WorkerSlot worker_;
};

} // namespace qn

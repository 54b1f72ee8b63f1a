// Holds the one capture thread of a streamer. Any thread may call it, the capture thread too:
// that one calls the app, which may answer by stopping, restarting or releasing the streamer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "base/src/error.h"
#include "base/src/locked.h"

namespace qn::win {

class WorkerSlot {
public:
    using Work = std::move_only_function<void(const std::atomic<bool>& stop)>;

    ~WorkerSlot() { stop(); }

    /// Stops the earlier work as `stop` does. The new work begins only once that has ended.
    Result<> start(Work work);

    /// Signals the work and waits for its thread to end, unless called from that thread.
    void stop();

private:
    struct CaptureWorker;

    void halt(const std::shared_ptr<CaptureWorker>& worker) const;

    Locked<std::shared_ptr<CaptureWorker>> latest_;
};

} // namespace qn::win

#include "client/src/win/plain/worker_slot.h"

#include "base/src/thread.h"

namespace qn::win {

namespace {
constinit thread_local const WorkerSlot* slot_of_this_thread = nullptr;
}

struct WorkerSlot::CaptureWorker {
    // Nobody is left to join a thread that released its own slot.
    ~CaptureWorker() {
        if (auto held = thread.lock(); held->joinable())
            held->detach();
    }

    void join() {
        if (auto held = thread.lock(); held->joinable())
            held->join();
    }

    Work work; ///< the thread takes it, so that what it holds is released when it ends
    std::atomic<bool> stop = false;
    Locked<std::thread> thread;
};

Result<> WorkerSlot::start(Work work) {
    auto worker = std::make_shared<CaptureWorker>();
    worker->work = std::move(work);
    std::shared_ptr<CaptureWorker> previous;
    {
        auto latest = latest_.lock();
        previous = *latest;
        *worker->thread.lock() = QN_TRY(start_thread("qn-capture", [this, worker, previous]() mutable {
            slot_of_this_thread = this;
            // A display can be duplicated only once at a time.
            if (auto before = std::move(previous))
                before->join();
            std::exchange(worker->work, nullptr)(worker->stop);
        }));
        *latest = worker;
    }
    halt(previous);
    return {};
}

void WorkerSlot::stop() {
    halt(latest_.copy());
}

void WorkerSlot::halt(const std::shared_ptr<CaptureWorker>& worker) const {
    if (!worker)
        return;
    worker->stop = true;
    if (slot_of_this_thread != this)
        worker->join();
}

} // namespace qn::win

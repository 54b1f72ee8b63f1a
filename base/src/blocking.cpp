#include "base/src/blocking.h"

#include <condition_variable>
#include <stdexcept>

#include "base/src/runtime.h"

namespace qn {

namespace {

constexpr std::size_t most_threads = 64;
constexpr auto keep_alive = 2s;

class BlockingPool {
public:
    void submit(Job job) {
        std::unique_lock lock(mutex_);
        if (jobs_.size() >= idle_ && threads_ < most_threads)
            add_thread();
        jobs_.push_back(std::move(job));
        lock.unlock();
        has_jobs_.notify_one();
    }

private:
    void add_thread() {
        if (auto thread = start_thread(core_thread_name, [this] { serve(); })) {
            thread->detach();
            ++threads_;
            ++idle_;
        } else if (threads_ == 0) {
            throw std::runtime_error(thread.error().within("cannot start a blocking job").text());
        }
    }

    void serve() {
        std::unique_lock lock(mutex_);
        while (has_jobs_.wait_for(lock, keep_alive, [this] { return !jobs_.empty(); })) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            --idle_;
            lock.unlock();
            run_guarded(std::move(job));
            lock.lock();
            ++idle_;
        }
        --idle_;
        --threads_;
    }

    std::mutex mutex_;
    std::condition_variable has_jobs_;
    std::deque<Job> jobs_;
    std::size_t threads_ = 0, idle_ = 0;
};

} // namespace

void spawn_blocking(Job job) {
    static BlockingPool pool;
    pool.submit(std::move(job));
}

} // namespace qn

#include "base/src/task.h"

#include <algorithm>
#include <condition_variable>
#include <stdexcept>

#include <asio/post.hpp>

#include "base/src/runtime.h"
#include "base/src/utility.h"
#include "base/src/wait.h"

namespace qn {

namespace detail {

namespace {
constexpr int waits_per_turn = 64;
constexpr int waits_per_short_turn = 4;
constinit thread_local Fiber* running = nullptr;
constinit thread_local std::shared_ptr<Fiber>* wanted_here = nullptr;
} // namespace

// One chain of coroutine frames, and the bookkeeping that runs it on one thread at a time.
class Fiber : public std::enable_shared_from_this<Fiber> {
public:
    explicit Fiber(std::coroutine_handle<> root) : root_(root), parked_(root) {}
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;
    virtual ~Fiber() = default;

    void start() {
        self_.emplace(shared_from_this());
        wake();
    }

    void wake() {
        if (wakes_++ == 0)
            schedule();
    }

    void abort() {
        aborted_ = true;
        wake();
    }

    bool must_yield() {
        if (--budget_ >= 0 && !aborted_)
            return false;
        wake();
        return true;
    }

    // An ended fiber keeps its count of wakes above zero, so nothing schedules it again.
    void take_turn(int waits = waits_per_turn) {
        auto seen = wakes_.load();
        auto* outer = std::exchange(running, this);
        advance(waits);
        if (aborted_ || root_.done())
            end();
        running = outer;
        if (ended_)
            return;
        arm_timer();
        if (wakes_.fetch_sub(seen) != seen)
            schedule();
    }

    void wake_at(Instant time) { wanted_ = std::min(wanted_, time); }
    void park(std::coroutine_handle<> frame) { parked_ = frame; }
    const Waker& waker() const { return *self_; }
    bool has_ended() const { return ended_; }

    std::vector<Interruption*> interruptions;

protected:
    virtual void schedule() = 0;
    virtual void release() {}

private:
    void advance(int waits) {
        wanted_ = Instant::max();
        budget_ = waits;
        for (auto next = parked_; next && !aborted_; next = interrupted())
            next.resume();
    }

    std::coroutine_handle<> interrupted() {
        auto found = std::ranges::find_if(interruptions, [&](auto* one) { return one->ready(waker()); });
        return found == interruptions.end() ? nullptr : (*found)->caller;
    }

    // A timer that rings too early is left alone: a deadline that moves on with every message costs nothing.
    void arm_timer() {
        if (wanted_ == Instant::max())
            return;
        if (!timer_)
            timer_.emplace(lib::core_runtime().transport);
        else if (timer_->expiry() <= wanted_ && timer_->expiry() > Clock::now())
            return;
        timer_->expires_at(wanted_);
        timer_->async_wait([waker = waker()](asio::error_code cancelled) {
            if (!cancelled)
                waker.wake();
        });
    }

    void end() {
        release();
        timer_.reset();
        self_.reset();
        ended_ = true;
    }

    std::coroutine_handle<> root_, parked_;
    std::optional<Waker> self_;
    std::optional<Timer> timer_;
    Instant wanted_;
    int budget_ = 0;
    std::atomic<std::uint64_t> wakes_ = 0;
    std::atomic<bool> aborted_ = false, ended_ = false;
};

namespace {

class WorkerFiber final : public Fiber {
public:
    explicit WorkerFiber(Task<> task) : Fiber(task.await_suspend(std::noop_coroutine())), task_(std::move(task)) {}

private:
    void schedule() override {
        if (auto* slot = std::exchange(wanted_here, nullptr))
            *slot = shared_from_this();
        else
            asio::post(workers_, [this, alive = shared_from_this()] { take_turn(); });
    }

    void release() override {
        if (task_->await_ready())
            run_guarded([this] { task_->await_resume(); });
        task_.reset();
    }

    asio::io_context& workers_ = lib::core_runtime().workers;
    std::optional<Task<>> task_;
};

class CallerFiber final : public Fiber {
public:
    using Fiber::Fiber;

    void drive() {
        for (start(); !has_ended(); take_turn()) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return std::exchange(scheduled_, false); });
        }
    }

private:
    void schedule() override {
        std::lock_guard lock(mutex_);
        scheduled_ = true;
        changed_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool scheduled_ = false;
};

} // namespace

void drive_here(std::coroutine_handle<> root) {
    std::make_shared<CallerFiber>(root)->drive();
}

const Waker& current_waker() {
    return running->waker();
}

bool must_yield() {
    return running->must_yield();
}

void Park::await_suspend(std::coroutine_handle<> frame) {
    running->park(frame);
}

Interruption::Interruption() : fiber_(*running) {
    fiber_.interruptions.push_back(this);
}

Interruption::~Interruption() {
    std::erase(fiber_.interruptions, this);
}

} // namespace detail

void Waker::wake() const {
    fiber_->wake();
}

void Waker::wake_at(Instant time) const {
    fiber_->wake_at(time);
}

bool Waker::has_ended() const {
    return fiber_->has_ended();
}

bool WakeList::ready_or_wait(bool ready, const Waker& waker) {
    if (!ready && std::ranges::find(wakers_, waker) == wakers_.end()) {
        std::erase_if(wakers_, [](const Waker& other) { return other.has_ended(); });
        wakers_.push_back(waker);
    }
    return ready;
}

void WakeList::wake_all() {
    for (const auto& waker : wakers_)
        waker.wake();
    wakers_.clear();
}

void TaskHandle::abort() const {
    if (auto fiber = fiber_.lock())
        fiber->abort();
}

TaskHandle spawn(Task<> task) {
    auto fiber = std::make_shared<detail::WorkerFiber>(std::move(task));
    fiber->start();
    return TaskHandle(fiber);
}

void run_woken_here(Job wake) {
    std::shared_ptr<detail::Fiber> woken;
    {
        detail::wanted_here = &woken;
        OnExit withdraw([] { detail::wanted_here = nullptr; });
        wake();
    }
    if (woken)
        woken->take_turn(detail::waits_per_short_turn);
}

void refuse_on_runtime() {
    if (detail::running)
        throw std::logic_error("this call blocks, so it cannot be made from a callback of the core runtime");
}

} // namespace qn

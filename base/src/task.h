// Tasks: coroutines that run on the runtime's two workers, one step at a time each.
// Aborting a task destroys its frames where it waits, so whatever it owns is released as on any other exit.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/src/clock.h"
#include "base/src/thread.h"

namespace qn {

namespace detail {

class Fiber;

template <class T>
struct TaskResult {
    std::optional<T> value;
    void return_value(T result) { value.emplace(std::move(result)); }
    T take() { return std::move(*value); }
};

template <>
struct TaskResult<void> {
    void return_void() {}
    void take() {}
};

} // namespace detail

/// Starts when it is awaited, spawned or blocked on. A spawned task outlives its caller: pass it values, not
/// references, and do not make it from a lambda with captures.
template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::TaskResult<T> {
        struct ResumeCaller : std::suspend_always {
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept {
                return self.promise().caller;
            }
        };

        std::coroutine_handle<> caller = std::noop_coroutine();
        std::exception_ptr failure;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        ResumeCaller final_suspend() noexcept { return {}; }
        void unhandled_exception() { failure = std::current_exception(); }
    };

    Task(Task&& other) noexcept : frame_(std::exchange(other.frame_, nullptr)) {}
    Task& operator=(Task&&) = delete;
    ~Task() {
        if (frame_)
            frame_.destroy();
    }

    bool await_ready() const { return frame_.done(); }

    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) {
        frame_.promise().caller = caller;
        return frame_;
    }

    T await_resume() {
        if (frame_.promise().failure)
            std::rethrow_exception(frame_.promise().failure);
        return frame_.promise().take();
    }

private:
    explicit Task(std::coroutine_handle<promise_type> frame) : frame_(frame) {}

    std::coroutine_handle<promise_type> frame_;
};

/// Makes one task look again at what it waits for. Waking too often is harmless.
class Waker {
public:
    explicit Waker(std::shared_ptr<detail::Fiber> fiber) : fiber_(std::move(fiber)) {}

    void wake() const;
    /// Only while the task is looking at its sources; it asks again each time it looks.
    void wake_at(Instant time) const;
    bool has_ended() const;

    bool operator==(const Waker&) const = default;

private:
    std::shared_ptr<detail::Fiber> fiber_;
};

/// The tasks that wait for one thing. Guarded by the lock of that thing.
class WakeList {
public:
    /// Hands back `ready`, and remembers the waker when it is false.
    bool ready_or_wait(bool ready, const Waker& waker);
    void wake_all();

private:
    std::vector<Waker> wakers_;
};

/// Dropping the handle leaves the task running.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<detail::Fiber> fiber) : fiber_(std::move(fiber)) {}

    /// Returns at once. The task ends at its next wait, on a worker.
    void abort() const;

private:
    std::weak_ptr<detail::Fiber> fiber_;
};

/// Aborts its task when dropped.
class ScopedTask {
public:
    explicit ScopedTask(TaskHandle handle) : handle_(std::move(handle)) {}
    ScopedTask(ScopedTask&&) = default;
    ScopedTask& operator=(ScopedTask&&) = delete;
    ~ScopedTask() { handle_.abort(); }

private:
    TaskHandle handle_;
};

/// Runs `task` on the workers. An exception ends that task alone.
TaskHandle spawn(Task<> task);

/// What `task` gives, or `instead` when it ends by an unexpected failure, which is logged: for a task whose end
/// somebody must hear of.
template <class T>
Task<T> guarded(Task<T> task, T instead) {
    try {
        co_return co_await task;
    } catch (...) {
        log_unexpected_failure();
    }
    co_return instead;
}

/// Runs `wake`, and then gives the task that it woke, if any, a short turn on this thread, which spares the wait for
/// a worker to wake up. The caller holds no lock, and knows that the task never calls the app.
void run_woken_here(Job wake);

/// Throws when called from a task, where a wait for other tasks could be a wait for oneself.
void refuse_on_runtime();

namespace detail {

void drive_here(std::coroutine_handle<> root);

/// `block_on` without the refusal, for waits that need no worker in order to end.
template <class T>
T wait_here(Task<T> task) {
    drive_here(task.await_suspend(std::noop_coroutine()));
    return task.await_resume();
}

} // namespace detail

/// Runs `task` to its end on the calling thread, which must not be running a task.
template <class T>
T block_on(Task<T> task) {
    refuse_on_runtime();
    return detail::wait_here(std::move(task));
}

} // namespace qn

// How a task waits. A source only says whether it is ready, and the task then takes from the sources in its own
// order of priority, so nothing is lost when a wait is abandoned.
#pragma once

#include <atomic>
#include <concepts>
#include <type_traits>

#include "base/src/locked.h"
#include "base/src/task.h"

namespace qn {

/// When `ready` says no, the source wakes the waker as soon as that may have changed.
template <class T>
concept Source = requires(T& source, const Waker& waker) {
    { source.ready(waker) } -> std::same_as<bool>;
};

struct Deadline {
    Instant time;

    static Deadline after(Duration limit) { return {Clock::now() + limit}; }

    bool passed() const { return Clock::now() >= time; }

    bool ready(const Waker& waker) const {
        if (passed())
            return true;
        waker.wake_at(time);
        return false;
    }
};

/// Happens once, and stays so.
class Event {
public:
    void set() {
        auto waiters = waiters_.lock();
        set_ = true;
        waiters->wake_all();
    }

    bool is_set() const { return set_; }

    bool ready(const Waker& waker) {
        auto waiters = waiters_.lock();
        return waiters->ready_or_wait(set_, waker);
    }

private:
    std::atomic<bool> set_ = false;
    Locked<WakeList> waiters_;
};

namespace detail {

const Waker& current_waker();

/// True now and then, so that a task that never has to wait still lets others run, and notices an abort.
bool must_yield();

struct Park : std::suspend_always {
    static void await_suspend(std::coroutine_handle<> frame);
};

/// While it lives, the task goes on at `caller` when it waits and `ready` is true.
class Interruption {
public:
    Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;
    virtual ~Interruption();

    virtual bool ready(const Waker& waker) = 0;

    std::coroutine_handle<> caller;

private:
    Fiber& fiber_;
};

template <class S, class T>
struct Race final : Interruption, std::suspend_always {
    Race(S& source, Task<T> task) : source(source), task(std::move(task)) {}

    bool ready(const Waker& waker) override { return source.ready(waker); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> frame) { return task.await_suspend(caller = frame); }

    S& source;
    Task<T> task;
};

template <class T>
using Finished = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

} // namespace detail

/// Waits until `ready`, which behaves as a source's does, is true.
template <std::predicate<const Waker&> Ready>
Task<> until(Ready ready) {
    if (detail::must_yield())
        co_await detail::Park();
    while (!ready(detail::current_waker()))
        co_await detail::Park();
}

/// Waits until at least one source is ready. Await it in the expression that calls it.
template <Source... S>
Task<> any_ready(S&&... sources) {
    return until([&](const Waker& waker) { return (sources.ready(waker) || ...); });
}

/// Runs `task`, and sets `failed` when it ends by an unexpected failure, which is logged: for a task that serves
/// another, which must then end too.
inline Task<> guarded(Task<> task, std::shared_ptr<Event> failed) {
    try {
        co_await task;
    } catch (...) {
        log_unexpected_failure();
        failed->set();
    }
}

inline Task<> sleep_for(Duration time) {
    co_await any_ready(Deadline::after(time));
}

/// Runs `task`, but abandons it, as an abort would, when it waits while `source` is ready.
/// Gives its result, or nothing when abandoned; for a task without a result, whether it finished.
template <Source S, class T>
Task<detail::Finished<T>> unless(S& source, Task<T> task) {
    detail::Race<S, T> race(source, std::move(task));
    co_await race;
    if (!race.task.await_ready())
        co_return {};
    if constexpr (std::is_void_v<T>) {
        race.task.await_resume();
        co_return true;
    } else {
        co_return race.task.await_resume();
    }
}

template <class T>
Task<detail::Finished<T>> timeout(Duration limit, Task<T> task) {
    auto deadline = Deadline::after(limit);
    co_return co_await unless(deadline, std::move(task));
}

} // namespace qn

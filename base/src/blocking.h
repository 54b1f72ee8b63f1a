// The blocking pool, for work that would hold up a worker: files, name lookups, devices.
// Its threads start on demand and end after a while without work.
#pragma once

#include <exception>
#include <type_traits>

#include "base/src/channel.h"
#include "base/src/error.h"
#include "base/src/thread.h"

namespace qn {

/// Runs `job` on the pool, and does not wait for it.
void spawn_blocking(Job job);

/// Runs `work` on the pool and gives its result, or its exception. When the task is aborted the work still runs to
/// its end, so it must own all that it uses.
template <class Work, class T = std::invoke_result_t<Work&>>
Task<T> run_blocking(Work work) {
    using Outcome = Result<T, std::exception_ptr>;
    auto done = make_channel<Outcome>();
    spawn_blocking([work = std::move(work), tx = std::move(done.tx)]() mutable {
        // What the work owns is released before the task goes on.
        auto run = [&] { return Work(std::move(work))(); };
        try {
            if constexpr (std::is_void_v<T>)
                tx.post((run(), Outcome()));
            else
                tx.post(Outcome(std::in_place, run()));
        } catch (...) {
            tx.post(Outcome(std::unexpect, std::current_exception()));
        }
    });
    auto outcome = (co_await done.rx.recv()).value();
    if (!outcome)
        std::rethrow_exception(outcome.error());
    co_return *std::move(outcome);
}

} // namespace qn

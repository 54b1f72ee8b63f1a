// Dedicated threads with a name, and the barrier that keeps an unexpected failure from ending the process.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "base/src/error.h"

namespace qn {

using Job = std::move_only_function<void()>;

/// Runs `body` on a new thread, which the caller joins or detaches. An exception ends only that thread.
/// From the first call on, the library stays loaded for as long as the process lives.
Result<std::thread> start_thread(std::string name, Job body);

/// Runs `job`, and logs instead of throwing when it fails. False when it failed.
bool run_guarded(Job job) noexcept;

/// Logs the exception that is being handled, as an unexpected failure. Only inside a `catch`.
void log_unexpected_failure() noexcept;

namespace detail {
void name_this_thread(const std::string& name);
void keep_library_loaded();
} // namespace detail

} // namespace qn

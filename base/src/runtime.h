// The process-wide threads: two workers for the tasks, and one for sockets and timers, which never calls the app.
// Made on first use and never destroyed. Only base/ and quic/ need this header; other code uses task.h.
#pragma once

#include <asio/basic_waitable_timer.hpp>
#include <asio/io_context.hpp>

#include "base/src/clock.h"

namespace qn {

using Timer = asio::basic_waitable_timer<Clock>;

constexpr auto core_thread_name = "quillnest-core";

struct Runtime {
    asio::io_context workers;
    asio::io_context transport;
};

namespace lib {

/// Throws, now and on every later call, when the system refused the threads.
Runtime& core_runtime();

} // namespace lib

} // namespace qn

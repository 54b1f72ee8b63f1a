#include "base/src/runtime.h"

#include <stdexcept>

#include <asio/executor_work_guard.hpp>

#include "base/src/thread.h"

#ifndef ASIO_HAS_PTHREADS
#error "Asio came first here and chose another kind of thread than in other files: see cmake/Dependencies.cmake"
#endif

namespace qn::lib {

namespace {

Result<> start_driver(asio::io_context& context, std::string name) {
    auto drive = [&context, work = asio::make_work_guard(context)] {
        while (!context.stopped())
            run_guarded([&] { context.run(); });
    };
    QN_TRY(start_thread(std::move(name), drive)).detach();
    return {};
}

Result<Runtime*> build_runtime() {
    try {
        auto* runtime = new Runtime;
        // The reactor opens its descriptors with the first timer: a refusal must show here, not in a task.
        Timer opens_reactor(runtime->transport);
        QN_TRY(start_driver(runtime->workers, core_thread_name));
        QN_TRY(start_driver(runtime->workers, core_thread_name));
        QN_TRY(start_driver(runtime->transport, "quillnest-net"));
        return runtime;
    } catch (const std::system_error& error) {
        return fail(error.what());
    }
}

} // namespace

Runtime& core_runtime() {
    static const auto runtime = build_runtime();
    if (!runtime)
        throw std::runtime_error(runtime.error().within("cannot start the core runtime").text());
    return **runtime;
}

} // namespace qn::lib

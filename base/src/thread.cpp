#include "base/src/thread.h"

#include <system_error>

#include "base/src/log.h"

namespace qn {

namespace {
constexpr log::Target logger{"qn_client::runtime"};
}

Result<std::thread> start_thread(std::string name, Job body) {
    detail::keep_library_loaded();
    try {
        return std::thread([name = std::move(name), body = std::move(body)]() mutable {
            detail::name_this_thread(name);
            run_guarded(std::move(body));
        });
    } catch (const std::system_error& error) {
        return fail(error.what());
    }
}

bool run_guarded(Job job) noexcept {
    try {
        job();
        return true;
    } catch (...) {
        log_unexpected_failure();
        return false;
    }
}

void log_unexpected_failure() noexcept {
    try {
        throw;
    } catch (const std::exception& error) {
        logger.error("unexpected failure", log::field("error", error.what()));
    } catch (...) {
        logger.error("unexpected failure");
    }
}

} // namespace qn

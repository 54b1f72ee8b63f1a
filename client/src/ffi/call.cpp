#include "client/src/ffi/call.h"

namespace qn::ffi {

namespace {

std::string_view current_exception_text() noexcept {
    try {
        throw;
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return {};
    }
}

} // namespace

void report_error(CallStatus* status, const CoreError& error) {
    if (status)
        *status = {CallCode::DeclaredError, Crossing<CoreError>::lower(error).release()};
}

void report_current_exception(CallStatus* status) noexcept {
    if (!status)
        return;
    status->code = CallCode::UnexpectedFailure;
    try {
        auto text = current_exception_text();
        status->error_buf = Crossing<std::string>::lower(text.empty() ? "Unknown panic!" : text).release();
    } catch (const std::bad_alloc&) { // NOLINT(bugprone-empty-catch): the code alone must do
    }
}

void throw_bad_argument(const char* name, const Error& error) {
    throw std::invalid_argument(fmt::format("Failed to convert arg '{}': {}", name, error));
}

} // namespace qn::ffi

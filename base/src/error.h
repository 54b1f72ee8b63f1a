// Expected failures, as values that gather the names of the steps they pass through.
// Exceptions are for unexpected failures, and stop at an exported call, a task's root or a thread's root.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace qn {

class Error {
public:
    explicit Error(std::string message) : text_(std::move(message)) {}

    /// This error as the cause of a failure of `step`.
    Error within(std::string_view step) const { return Error(fmt::format("{}: {}", step, text_)); }

    /// The outermost step, then each cause after ": ".
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

inline std::string_view format_as(const Error& error) {
    return error.text();
}

template <class T = void, class E = Error>
using Result = std::expected<T, E>;

inline std::unexpected<Error> fail(Error error) {
    return std::unexpected(std::move(error));
}

inline std::unexpected<Error> fail(std::string message) {
    return fail(Error(std::move(message)));
}

template <class First, class... Rest>
std::unexpected<Error> fail(fmt::format_string<First, Rest...> format, First&& first, Rest&&... rest) {
    return fail(fmt::format(format, std::forward<First>(first), std::forward<Rest>(rest)...));
}

/// `result`, with its error, if any, as the cause of a failure of `step`.
template <class T>
Result<T> context(std::string_view step, Result<T> result) {
    if (!result)
        return fail(result.error().within(step));
    return result;
}

} // namespace qn

#define QN_JOIN(left, right) left##right
#define QN_UNIQUE(counter) QN_JOIN(qn_result_, counter)
#define QN_TRY_WITH(leave, result, ...)                       \
    ({                                                        \
        auto result = (__VA_ARGS__);                          \
        if (!result)                                          \
            leave std::unexpected(std::move(result).error()); \
        *std::move(result);                                   \
    })

/// The value of a `Result`; its error leaves the enclosing function (`QN_TRY`) or task (`QN_CO_TRY`).
#define QN_TRY(...) QN_TRY_WITH(return, QN_UNIQUE(__COUNTER__), __VA_ARGS__)
#define QN_CO_TRY(...) QN_TRY_WITH(co_return, QN_UNIQUE(__COUNTER__), __VA_ARGS__)

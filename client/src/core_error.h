// The error that an app's call can end with.
#pragma once

#include "base/src/error.h"

namespace qn {

namespace win {
class WindowsError;
}

struct CoreError {
    enum class Kind { InvalidArgument, Network };

    Kind kind;
    std::string message;

    /// Windows only. Always of the kind `Network`.
    static CoreError from_windows_error(const win::WindowsError& error);

    bool operator==(const CoreError&) const = default;
};

template <class T = void>
using CoreResult = Result<T, CoreError>;

inline std::unexpected<CoreError> invalid_argument(std::string message) {
    return std::unexpected(CoreError{CoreError::Kind::InvalidArgument, std::move(message)});
}

/// Also for failures of the platform.
inline std::unexpected<CoreError> network_error(std::string message) {
    return std::unexpected(CoreError{CoreError::Kind::Network, std::move(message)});
}

/// `result`, with its error, if any, as a `CoreError` of that kind.
template <class T>
CoreResult<T> failing_as(CoreError::Kind kind, Result<T> result) {
    if (!result)
        return std::unexpected(CoreError{kind, result.error().text()});
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return *std::move(result);
}

} // namespace qn

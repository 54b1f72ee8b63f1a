// From the path that a viewer sent to a place that is sure to lie inside the shared folder. Resolving blocks.
// A viewer's path is names joined by '/', and empty for the shared folder itself.
#pragma once

#include <cstdint>

#include "base/src/error.h"

namespace qn::share {

enum class PathError : std::uint8_t { InvalidPath, Gone, OutsideShare, ShareUnavailable };

std::string path_error_text(PathError error);

/// Keeps out "..", names with a leading dot, drives, streams and Windows separators.
bool is_acceptable_name(std::string_view name);

/// What follows the last '/', or the whole path.
std::string_view last_name(std::string_view path);

/// Both are canonical.
struct ResolvedPath {
    std::string root, target;
};

Result<ResolvedPath, PathError> resolve_path(const std::string& root, std::string_view path);

} // namespace qn::share

// What the process holds of memory. Nothing where the figure cannot be had, or would not mean the library's own use.
#pragma once

#include <cstddef>
#include <optional>

namespace qn::test {

/// Allocated and not yet freed, whether touched or not.
std::optional<std::size_t> allocated_bytes();

/// By how much that figure may grow without a leak.
std::size_t allocation_slack_bytes();

std::optional<std::size_t> resident_bytes();

} // namespace qn::test

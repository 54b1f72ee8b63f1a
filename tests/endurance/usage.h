// What the process holds, for tests that look for growth. A figure is missing where it cannot be had, or would say
// little about the library.
#pragma once

#include <cstddef>
#include <optional>

namespace qn::test {

/// Allocated and not yet freed, whether touched or not.
std::optional<std::size_t> allocated_bytes();

std::optional<std::size_t> resident_bytes();

/// Growth that is no leak, since it levels off.
struct Slack {
    std::size_t handles, allocated_bytes;
};

Slack slack();

} // namespace qn::test

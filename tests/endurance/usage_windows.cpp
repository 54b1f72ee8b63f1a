#include "tests/endurance/usage.h"

namespace qn::test {

std::optional<std::size_t> allocated_bytes() {
    return std::nullopt;
}

std::optional<std::size_t> resident_bytes() {
    return std::nullopt;
}

// A long-lived mutex gets an event when it is first contended.
Slack slack() {
    return {.handles = 16};
}

} // namespace qn::test

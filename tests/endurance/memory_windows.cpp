#include "tests/endurance/memory.h"

namespace qn::test {

std::optional<std::size_t> allocated_bytes() {
    return std::nullopt;
}

std::size_t allocation_slack_bytes() {
    return 0;
}

std::optional<std::size_t> resident_bytes() {
    return std::nullopt;
}

} // namespace qn::test

/*
 * Sets variables through the C library, and counts threads and handles as entries in the process's
 * own folders under /proc.
 */
#include "tests/support/helpers.h"

namespace qn::test {

void EnvironmentVariable::set(const char* value) const {
    value ? setenv(name_, value, 1) : unsetenv(name_);
}

std::size_t thread_count() {
    return std::ranges::distance(std::filesystem::directory_iterator("/proc/self/task"));
}

// The descriptor that lists the folder is counted too, in each call alike.
std::size_t handle_count() {
    return std::ranges::distance(std::filesystem::directory_iterator("/proc/self/fd"));
}

} // namespace qn::test

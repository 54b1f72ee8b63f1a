#include "tests/endurance/usage.h"

#include <windows.h>

#include <psapi.h>

namespace qn::test {

namespace {

PROCESS_MEMORY_COUNTERS counters() {
    PROCESS_MEMORY_COUNTERS figures{.cb = sizeof(PROCESS_MEMORY_COUNTERS)};
    GetProcessMemoryInfo(GetCurrentProcess(), &figures, sizeof figures);
    return figures;
}

} // namespace

// The commit charge: what Windows has promised the process. Wine counts only what was touched.
std::optional<std::size_t> allocated_bytes() {
    return counters().PagefileUsage;
}

std::optional<std::size_t> resident_bytes() {
    return counters().WorkingSetSize;
}

// A long-lived mutex gets an event when it is first contended, and the heap keeps freed pages for a while.
Slack slack() {
    return {.handles = 16, .allocated_bytes = 1U << 20};
}

} // namespace qn::test

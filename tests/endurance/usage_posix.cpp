#include "tests/endurance/usage.h"

#include <fstream>

#include <malloc.h>
#include <unistd.h>

// There only when a sanitizer has replaced the allocator.
extern "C" [[gnu::weak]] std::size_t __sanitizer_get_current_allocated_bytes();

namespace qn::test {

std::optional<std::size_t> allocated_bytes() {
    if (__sanitizer_get_current_allocated_bytes)
        return __sanitizer_get_current_allocated_bytes();
    auto heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

std::optional<std::size_t> resident_bytes() {
    if (__sanitizer_get_current_allocated_bytes)
        return std::nullopt;
    std::size_t mapped_pages = 0, resident_pages = 0;
    std::ifstream("/proc/self/statm") >> mapped_pages >> resident_pages;
    return resident_pages * getpagesize();
}

// A long-lived connection fills its pools, and the C library also counts what it keeps ready for each thread.
Slack slack() {
    return {.allocated_bytes = __sanitizer_get_current_allocated_bytes ? 256U << 10 : 1U << 20};
}

} // namespace qn::test

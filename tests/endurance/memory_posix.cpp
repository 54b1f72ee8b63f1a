#include "tests/endurance/memory.h"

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

// A sanitizer counts exactly. The C library also counts what it keeps ready for each thread.
std::size_t allocation_slack_bytes() {
    return __sanitizer_get_current_allocated_bytes ? 16 << 10 : 1 << 20;
}

std::optional<std::size_t> resident_bytes() {
    if (__sanitizer_get_current_allocated_bytes)
        return std::nullopt;
    std::size_t mapped_pages = 0, resident_pages = 0;
    std::ifstream("/proc/self/statm") >> mapped_pages >> resident_pages;
    return resident_pages * getpagesize();
}

} // namespace qn::test

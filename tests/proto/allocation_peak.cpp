#include "tests/proto/allocation_peak.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// A sanitizer owns operator new, and tells of each allocation through hooks instead.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QN_SANITIZED_ALLOCATOR 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace {

// Signed, since what was allocated before the count began may be freed during it.
std::atomic<std::int64_t> allocated{0}, peak{0};

void count_allocated(std::size_t size) {
    auto now = allocated += static_cast<std::int64_t>(size);
    for (auto most = peak.load(); now > most && !peak.compare_exchange_weak(most, now);) {
    }
}

void count_freed(std::size_t size) {
    allocated -= static_cast<std::int64_t>(size);
}

} // namespace

#ifdef QN_SANITIZED_ALLOCATOR

extern "C" void __sanitizer_malloc_hook(const volatile void*, std::size_t size) {
    count_allocated(size);
}

extern "C" void __sanitizer_free_hook(const volatile void* block) {
    count_freed(__sanitizer_get_allocated_size(block));
}

#else

namespace {

// Keeps each block's size before it, so that freeing knows what to take off.
struct alignas(std::max_align_t) Header {
    std::size_t size;
};

void* allocate(std::size_t size) {
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!header)
        throw std::bad_alloc();
    header->size = size;
    count_allocated(size);
    return header + 1;
}

void release(void* block) {
    if (!block)
        return;
    auto* header = static_cast<Header*>(block) - 1;
    count_freed(header->size);
    std::free(header);
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}

void* operator new[](std::size_t size) {
    return allocate(size);
}

void operator delete(void* block) noexcept {
    release(block);
}

void operator delete[](void* block) noexcept {
    release(block);
}

void operator delete(void* block, std::size_t) noexcept {
    release(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}

#endif

namespace qn::test {

std::size_t allocation_peak(const std::function<void()>& step) {
    auto before = allocated.load();
    peak = before;
    step();
    return static_cast<std::size_t>(peak - before);
}

} // namespace qn::test

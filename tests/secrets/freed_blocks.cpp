#include "tests/secrets/freed_blocks.h"

#include <malloc.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

// NOLINTBEGIN(bugprone-reserved-identifier, readability-identifier-naming): the linker's names for `free`
#ifndef _WIN32
extern "C" void __real_free(void* block);
#endif

extern "C" void __wrap_free(void* block);
// NOLINTEND(bugprone-reserved-identifier, readability-identifier-naming)

namespace qn::test {

namespace {

// Far more than the few calls that a test watches free.
constexpr std::size_t kept_capacity = 16 << 20;

std::uint8_t kept[kept_capacity];
std::atomic<std::size_t> kept_size = 0;
std::atomic<bool> keeping = false;

// On Windows the link renames the import's pointer too, and `__real_free` would lead back here.
void free_for_real(void* block) {
#ifdef _WIN32
    // No guarded static: the guard's own work may free.
    using Free = void (*)(void*);
    static std::atomic<Free> real = nullptr;
    if (!real)
        real = std::bit_cast<Free>(GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "free"));
    real.load()(block);
#else
    __real_free(block);
#endif
}

std::size_t block_size(void* block) {
#ifdef _WIN32
    return _msize(block);
#else
    return malloc_usable_size(block);
#endif
}

void keep(void* block) {
    auto size = block_size(block);
    auto at = kept_size.fetch_add(size);
    if (at + size <= kept_capacity)
        std::memcpy(kept + at, block, size);
}

void* allocate(std::size_t size) noexcept {
    return std::malloc(std::max<std::size_t>(size, 1));
}

void* allocate_or_throw(std::size_t size) {
    if (void* block = allocate(size))
        return block;
    throw std::bad_alloc();
}

} // namespace

void keep_freed_blocks() {
    kept_size = 0;
    keeping = true;
}

bool freed_block_held(ByteView bytes) {
    keeping = false;
    if (kept_size > kept_capacity)
        throw std::length_error("more was freed than could be kept");
    std::span<const std::uint8_t> all(kept, kept_size);
    return !std::ranges::search(all, bytes).empty();
}

} // namespace qn::test

void __wrap_free(void* block) {
    if (block && qn::test::keeping)
        qn::test::keep(block);
    qn::test::free_for_real(block);
}

// The forms that take no alignment; the others keep memory of their own, which `free` does not take back.
void* operator new(std::size_t size) {
    return qn::test::allocate_or_throw(size);
}

void* operator new[](std::size_t size) {
    return qn::test::allocate_or_throw(size);
}

void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
    return qn::test::allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
    return qn::test::allocate(size);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t& /*unused*/) noexcept {
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t& /*unused*/) noexcept {
    std::free(block);
}

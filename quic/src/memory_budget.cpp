/*
 * Gives ngtcp2 an allocator that charges each block to one running total and refuses growth past a
 * bound. The static callbacks reach their object through the `self` pointer that the constructor
 * stores in `allocator_`. The size prefix lets `release` and `reallocate` correct `in_use_`
 * without being told the old size; the prefix itself is not charged.
 */
#include "quic/src/memory_budget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qn::quic {

namespace {

// Each block starts with its size, so that freeing it can give the size back. Keeps ngtcp2's alignment.
constexpr std::size_t prefix_bytes = alignof(std::max_align_t);

MemoryBudget& budget(void* self) {
    return *static_cast<MemoryBudget*>(self);
}

std::size_t size_of(const void* pointer) {
    std::size_t size = 0;
    std::memcpy(&size, static_cast<const std::uint8_t*>(pointer) - prefix_bytes, sizeof size);
    return size;
}

void* start(void* block, std::size_t size) {
    std::memcpy(block, &size, sizeof size);
    return static_cast<std::uint8_t*>(block) + prefix_bytes;
}

void* block_of(void* pointer) {
    return static_cast<std::uint8_t*>(pointer) - prefix_bytes;
}

} // namespace

MemoryBudget::MemoryBudget(std::size_t most_bytes)
    : allocator_{this, allocate, release, allocate_zeroed, reallocate}, most_bytes_(most_bytes) {}

bool MemoryBudget::takes(std::size_t more) {
    // `limit` may set the bound below what is already in use. The min then leaves room for 0
    // bytes, where a plain subtraction would wrap to a huge number: with 120 in use and a bound of
    // 100, even 1 more byte is refused.
    if (more > most_bytes_ - std::min(in_use_, most_bytes_)) {
        exhausted_ = true;
        return false;
    }
    return true;
}

void* MemoryBudget::allocate(std::size_t size, void* self) {
    if (size > SIZE_MAX - prefix_bytes || !budget(self).takes(size))
        return nullptr;
    auto* block = std::malloc(prefix_bytes + size);
    if (!block)
        return nullptr;
    budget(self).in_use_ += size;
    return start(block, size);
}

void MemoryBudget::release(void* pointer, void* self) {
    if (!pointer)
        return;
    budget(self).in_use_ -= size_of(pointer);
    std::free(block_of(pointer));
}

void* MemoryBudget::allocate_zeroed(std::size_t count, std::size_t size, void* self) {
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    auto* pointer = allocate(count * size, self);
    if (pointer)
        std::memset(pointer, 0, count * size);
    return pointer;
}

void* MemoryBudget::reallocate(void* pointer, std::size_t size, void* self) {
    if (!pointer)
        return allocate(size, self);
    auto old_size = size_of(pointer);
    // Only growth is charged, so going from 100 to 150 bytes asks for 50, and shrinking passes
    // even over the bound.
    if (size > SIZE_MAX - prefix_bytes || (size > old_size && !budget(self).takes(size - old_size)))
        return nullptr;
    auto* block = std::realloc(block_of(pointer), prefix_bytes + size);
    // A failed realloc leaves the old block valid, so its prefix and the total must stay as they
    // are.
    if (!block)
        return nullptr;
    budget(self).in_use_ = budget(self).in_use_ - old_size + size;
    return start(block, size);
}

} // namespace qn::quic

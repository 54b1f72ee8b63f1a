// Key material that leaves no copy behind: storage that is overwritten with zeros before it is freed, also when a
// list grows. For any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qn {

/// Overwrites with zeros, in a way that the compiler cannot leave out.
void wipe(std::span<std::uint8_t> bytes);

template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <class Other>
    explicit(false) WipingAllocator(const WipingAllocator<Other>& /*other*/) noexcept {}

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }

    void deallocate(T* items, std::size_t count) noexcept {
        wipe({reinterpret_cast<std::uint8_t*>(items), count * sizeof(T)});
        std::allocator<T>().deallocate(items, count);
    }

    bool operator==(const WipingAllocator& /*other*/) const = default;
};

/// A secret of the app's, such as its identity key, in the form in which it crosses the C interface.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

} // namespace qn

// What ngtcp2 allocates for one connection, counted, so that a peer who is not yet trusted cannot make it hold more
// than a bound, however it cuts and orders what it sends. Used under the endpoint's lock, like its connection.
#pragma once

#include <cstddef>
#include <cstdint>

#include <ngtcp2/ngtcp2.h>

namespace qn::quic {

class MemoryBudget {
public:
    static constexpr std::size_t unbounded = SIZE_MAX;

    explicit MemoryBudget(std::size_t most_bytes = unbounded);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    /// For ngtcp2, which refuses what it cannot allocate and then ends the connection.
    const ngtcp2_mem* allocator() const { return &allocator_; }

    void limit(std::size_t most_bytes) { most_bytes_ = most_bytes; }
    void lift() { most_bytes_ = unbounded; }

    /// Whether an allocation was refused for the bound.
    bool is_exhausted() const { return exhausted_; }

private:
    static void* allocate(std::size_t size, void* self);
    static void release(void* pointer, void* self);
    static void* allocate_zeroed(std::size_t count, std::size_t size, void* self);
    static void* reallocate(void* pointer, std::size_t size, void* self);

    bool takes(std::size_t more);

    ngtcp2_mem allocator_;
    std::size_t most_bytes_, in_use_ = 0;
    bool exhausted_ = false;
};

} // namespace qn::quic

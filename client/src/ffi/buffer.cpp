#include "client/src/ffi/buffer.h"

#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "proto/src/wiping.h"

namespace qn::ffi {

namespace {

constexpr std::uint64_t max_capacity = std::numeric_limits<std::int64_t>::max();

const char* broken_rule(const ByteBuffer& buffer) {
    if (buffer.data)
        return buffer.len > buffer.capacity ? "ByteBuffer length exceeds capacity" : nullptr;
    if (buffer.capacity != 0)
        return "ByteBuffer has null data with a non-zero capacity";
    return buffer.len != 0 ? "ByteBuffer has null data with a non-zero length" : nullptr;
}

void check_growth(std::uint64_t size, std::uint64_t additional) {
    if (additional > max_capacity || size > max_capacity - additional)
        throw std::length_error("capacity overflow");
}

std::uint8_t* allocated(void* memory) {
    if (!memory)
        throw std::bad_alloc();
    return static_cast<std::uint8_t*>(memory);
}

} // namespace

ByteView view_of(BorrowedBytes bytes) {
    if (!bytes.data && bytes.len != 0)
        throw std::invalid_argument("BorrowedBytes has null data with a non-zero length");
    if (bytes.len < 0)
        throw std::invalid_argument("BorrowedBytes has a negative length");
    return {bytes.data, static_cast<std::size_t>(bytes.len)};
}

Buffer::~Buffer() {
    if (raw_.capacity != 0 && !broken_rule(raw_))
        std::free(raw_.data);
}

Buffer Buffer::zeroed(std::uint64_t size) {
    check_growth(0, size);
    return Buffer({size, size, size == 0 ? nullptr : allocated(std::calloc(size, 1))});
}

Buffer Buffer::with_capacity(std::uint64_t capacity) {
    check_growth(0, capacity);
    return Buffer({capacity, 0, capacity == 0 ? nullptr : allocated(std::malloc(capacity))});
}

Buffer Buffer::copy_of(ByteView bytes) {
    auto buffer = with_capacity(bytes.size());
    buffer.append(bytes);
    return buffer;
}

void Buffer::wipe() {
    if (raw_.capacity != 0 && !broken_rule(raw_))
        qn::wipe({raw_.data, raw_.capacity});
}

void Buffer::check() const {
    if (const char* rule = broken_rule(raw_))
        throw std::invalid_argument(rule);
}

ByteView Buffer::bytes() const {
    check();
    return {raw_.data, raw_.len};
}

void Buffer::reserve(std::uint64_t additional) {
    check();
    if (additional <= raw_.capacity - raw_.len)
        return;
    check_growth(raw_.len, additional);
    auto capacity = std::max(raw_.len + additional, raw_.capacity * 2);
    // Without capacity the pointer stands for no allocation.
    raw_.data = allocated(std::realloc(raw_.capacity == 0 ? nullptr : raw_.data, capacity));
    raw_.capacity = capacity;
}

} // namespace qn::ffi

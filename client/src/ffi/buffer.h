// The runs of bytes that cross the C interface, and their owner on the library's side.
// Their memory is always the library's, whichever side holds them. For any thread.
#pragma once

#include <algorithm>
#include <utility>

#include "base/src/bytes.h"

namespace qn::ffi {

struct ByteBuffer {
    std::uint64_t capacity;
    std::uint64_t len;
    std::uint8_t* data;
};

/// Lent by the app for the length of one call.
struct BorrowedBytes {
    std::int32_t len;
    const std::uint8_t* data;
};

/// Throws when the fields contradict each other.
ByteView view_of(BorrowedBytes bytes);

class Buffer {
public:
    /// Takes over whatever the app passed. When its fields contradict each other every use throws, and its pointer,
    /// which cannot be trusted, is never freed.
    explicit Buffer(ByteBuffer raw) : raw_(raw) {}
    Buffer(Buffer&& other) noexcept : raw_(other.release()) {}
    Buffer& operator=(Buffer&&) = delete;
    ~Buffer();

    static Buffer zeroed(std::uint64_t size);
    static Buffer with_capacity(std::uint64_t capacity);
    static Buffer copy_of(ByteView bytes);

    void check() const;
    ByteView bytes() const;
    void reserve(std::uint64_t additional);

    /// The room must have been reserved.
    void append(ByteView bytes) {
        std::copy_n(bytes.data(), bytes.size(), raw_.data + raw_.len);
        raw_.len += bytes.size();
    }

    ByteBuffer release() { return std::exchange(raw_, {}); }

protected:
    /// All of its capacity. Nothing when the fields contradict each other.
    void wipe();

private:
    ByteBuffer raw_;
};

/// For key material: what the app handed over is overwritten with zeros before it is freed.
class WipedBuffer : public Buffer {
public:
    using Buffer::Buffer;
    WipedBuffer(WipedBuffer&&) noexcept = default;
    WipedBuffer& operator=(WipedBuffer&&) = delete;
    ~WipedBuffer() { wipe(); }
};

} // namespace qn::ffi

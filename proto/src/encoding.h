// The compact binary encoding of every message. It carries no names or types: both follow from the C++ type,
// a struct being its fields in order and a variant its index and then its value. For any thread.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <variant>

#include "base/src/bytes.h"
#include "base/src/error.h"
#include "base/src/fields.h"

namespace qn::proto {

/// Stands in for the output where only the size of an encoding is wanted.
struct SizeOnly {
    std::size_t size = 0;

    void push_back(std::uint8_t) { ++size; }
    friend void append(SizeOnly& out, ByteView bytes) { out.size += bytes.size(); }
};

template <class Output>
class BasicEncoder {
public:
    explicit BasicEncoder(Output& out) : out_(out) {}

    void put(bool value) { out_.push_back(value); }
    void put(std::uint8_t value) { out_.push_back(value); }
    void put(std::uint16_t value) { put(std::uint64_t{value}); }
    void put(std::uint32_t value) { put(std::uint64_t{value}); }
    void put(std::uint64_t value);
    void put(float value) { put(std::bit_cast<std::array<std::uint8_t, 4>>(value)); }
    void put(const std::string& text) { put_counted(bytes_of(text)); }
    void put(const Bytes& bytes) { put_counted(bytes); }

    template <std::size_t size>
    void put(const std::array<std::uint8_t, size>& bytes) {
        append(out_, bytes);
    }

    template <class T>
    void put(const std::vector<T>& items) {
        put(std::uint64_t{items.size()});
        for (const auto& item : items)
            put(item);
    }

    template <class T>
    void put(const std::optional<T>& value) {
        put(value.has_value());
        if (value)
            put(*value);
    }

    template <class... T>
    void put(const std::variant<T...>& value) {
        put(std::uint64_t{value.index()});
        std::visit([&](const auto& alternative) { put(alternative); }, value);
    }

    template <class T>
    void put(const T& value) {
        if constexpr (std::is_enum_v<T>)
            put(static_cast<std::uint64_t>(value));
        else
            std::apply([&](const auto&... field) { (put(field), ...); }, fields_of(value));
    }

private:
    void put_counted(ByteView bytes);

    Output& out_;
};

using Encoder = BasicEncoder<Bytes>;

/// Every `get` says whether it succeeded; after a failure `error` says why not.
///
/// Decoding takes at most 4 times the size of its input in memory, or 1 MiB where that is more. Each list counts its
/// elements' size in memory, and each string and byte string its length, with 32 bytes more for each allocation; an
/// input that would take more does not decode. Without that count an empty byte string, one byte on the wire and 24
/// in memory, let a message of 16 MiB take 768 MiB. What our own side sends takes little more than its size, and a
/// listing of our host's 5000 entries well within the bound.
class Decoder {
public:
    explicit Decoder(ByteView input)
        : rest_(input), memory_left_(std::max(least_memory_bytes, memory_multiple * input.size())) {}

    const char* error() const { return error_; }

    bool get(bool& value) { return get_flag(value, "Found a bool that wasn't 0 or 1"); }
    bool get(std::uint8_t& value) { return get_raw({&value, 1}); }
    bool get(std::uint16_t& value) { return get_varint(value); }
    bool get(std::uint32_t& value) { return get_varint(value); }
    bool get(std::uint64_t& value) { return get_varint(value); }
    bool get(float& value) { return get_raw({reinterpret_cast<std::uint8_t*>(&value), sizeof value}); }
    bool get(std::string& text);
    bool get(Bytes& bytes);

    template <std::size_t size>
    bool get(std::array<std::uint8_t, size>& bytes) {
        return get_raw(bytes);
    }

    template <class T>
    bool get(std::vector<T>& items) {
        static_assert(!std::is_empty_v<T>, "each element takes at least one byte of the input");
        std::uint64_t count = 0;
        if (!get(count))
            return false;
        if (count > rest_.size())
            return refuse(end_of_input);
        if (count > 0 && !spend(count, sizeof(T)))
            return false;
        items.reserve(count);
        for (; count > 0; --count)
            if (!get(items.emplace_back()))
                return false;
        return true;
    }

    template <class T>
    bool get(std::optional<T>& value) {
        bool present = false;
        return get_flag(present, "Found an Option discriminant that wasn't 0 or 1") &&
               (!present || get(value.emplace()));
    }

    template <class... T>
    bool get(std::variant<T...>& value) {
        std::uint32_t index = 0, candidate = 0;
        return get_index(index, sizeof...(T) - 1) &&
               ((candidate++ == index && get(value.template emplace<T>())) || ...);
    }

    template <class T>
    bool get(T& value) {
        if constexpr (std::is_enum_v<T>) {
            std::uint32_t index = 0;
            if (!get_index(index, static_cast<std::uint32_t>(last_value(T{}))))
                return false;
            value = static_cast<T>(index);
            return true;
        } else {
            return std::apply([&](auto&... field) { return (get(field) && ...); }, fields_of(value));
        }
    }

private:
    static_assert(std::endian::native == std::endian::little, "floats are copied as they lie in memory");
    static constexpr std::size_t memory_multiple = 4;
    static constexpr std::size_t least_memory_bytes = 1 << 20;
    static constexpr std::size_t allocation_overhead_bytes = 32;
    static constexpr auto end_of_input = "Hit the end of buffer, expected more data";

    template <class T>
    bool get_varint(T& value) {
        auto wide = varint(std::numeric_limits<T>::digits);
        value = static_cast<T>(wide.value_or(0));
        return wide.has_value();
    }

    std::optional<std::uint64_t> varint(int bits);
    std::optional<ByteView> take(std::uint64_t size);
    std::optional<ByteView> take_counted();
    bool get_raw(std::span<std::uint8_t> out);
    bool get_flag(bool& value, const char* complaint);
    bool get_index(std::uint32_t& index, std::uint32_t last);
    bool refuse(const char* complaint);
    /// Counts one allocation of `count` values of `size` bytes against what decoding may take.
    bool spend(std::uint64_t count, std::size_t size);

    ByteView rest_;
    std::size_t memory_left_;
    const char* error_ = "";
};

/// Appends the encoding of `message` to `out`.
template <class Message>
Bytes encode(const Message& message, Bytes out = {}) {
    Encoder(out).put(message);
    return out;
}

/// The size of `encode(message)`, found without making it.
template <class Message>
std::size_t encoded_size(const Message& message) {
    SizeOnly out;
    BasicEncoder(out).put(message);
    return out.size;
}

/// Bytes that follow a complete message are ignored.
template <class Message>
Result<Message> decode(ByteView input) {
    Decoder decoder(input);
    Message message{};
    if (!decoder.get(message))
        return fail(decoder.error());
    return message;
}

} // namespace qn::proto

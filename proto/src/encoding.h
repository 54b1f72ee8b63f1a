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

class Encoder {
public:
    explicit Encoder(Bytes& out) : out_(out) {}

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

    Bytes& out_;
};

/// Every `get` says whether it succeeded; after a failure `error` says why not.
class Decoder {
public:
    explicit Decoder(ByteView input) : rest_(input) {}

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
        std::uint64_t count = 0;
        if (!get(count))
            return false;
        if (count <= rest_.size())
            items.reserve(std::min<std::size_t>(count, most_reserved_bytes / sizeof(T)));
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
    static constexpr std::size_t most_reserved_bytes = 1 << 20;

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

    ByteView rest_;
    const char* error_ = "";
};

/// Appends the encoding of `message` to `out`.
template <class Message>
Bytes encode(const Message& message, Bytes out = {}) {
    Encoder(out).put(message);
    return out;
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

// The encoding of values inside a buffer of the C interface: big-endian, with 32-bit counts and variants counted from
// 1. It is not the encoding of the wire. For any thread, and needs only base/ to link.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>
#include <stdexcept>

#include "base/src/bytes.h"
#include "base/src/error.h"
#include "base/src/fields.h"
#include "base/src/text.h"
#include "client/src/ffi/shapes.h"

namespace qn::ffi {

static_assert(std::endian::native == std::endian::little, "numbers are turned around on their way in and out");

inline Result<bool> lift_bool(std::int8_t byte) {
    if (byte != 0 && byte != 1)
        return fail("unexpected byte for Boolean");
    return byte == 1;
}

/// The bytes of one buffer that are still unread.
class Cursor {
public:
    explicit Cursor(ByteView bytes) : rest_(bytes) {}

    std::size_t remaining() const { return rest_.size(); }

    template <Number T>
    Result<> read(T& number) {
        std::array<std::uint8_t, sizeof(T)> bytes;
        std::ranges::reverse_copy(QN_TRY(take(sizeof(T))), bytes.begin());
        number = std::bit_cast<T>(bytes);
        return {};
    }

    Result<> read(bool& flag) {
        auto byte = QN_TRY(next<std::int8_t>());
        flag = QN_TRY(lift_bool(byte));
        return {};
    }

    Result<> read(std::string& text) {
        auto count = QN_TRY(next_count());
        auto bytes = text_of(QN_TRY(take(count)));
        if (auto error = find_utf8_error(bytes)) {
            if (error->length == 0)
                return fail("incomplete utf-8 byte sequence from index {}", error->index);
            return fail("invalid utf-8 sequence of {} bytes from index {}", error->length, error->index);
        }
        text = bytes;
        return {};
    }

    /// Copied in bulk, but fails as any list does: at the first item that is missing.
    Result<> read(ByteList auto& bytes) {
        auto count = QN_TRY(next_count());
        if (count > remaining())
            return underrun(0, 1);
        auto taken = *take(count);
        bytes.assign(taken.begin(), taken.end());
        return {};
    }

    template <class T>
        requires(!ByteList<std::vector<T>>)
    Result<> read(std::vector<T>& list) {
        auto count = QN_TRY(next_count());
        list.reserve(std::min(count, remaining() / sizeof(T)));
        while (list.size() < count)
            QN_TRY(read(list.emplace_back()));
        return {};
    }

    template <class T>
    Result<> read(std::optional<T>& optional) {
        switch (QN_TRY(next<std::uint8_t>())) {
        case 0: return {};
        case 1: return read(optional.emplace());
        default: return fail("unexpected tag byte for Option");
        }
    }

    template <class T>
    Result<> read(T& value) {
        if constexpr (std::is_enum_v<T>) {
            value = static_cast<T>(QN_TRY(next_variant(name_of<T>(), std::to_underlying(last_value(T{})) + 1)));
            return {};
        } else if constexpr (Choice<T>) {
            auto index = QN_TRY(next_variant(name_of<T>(), std::variant_size_v<decltype(value.value)>));
            return read_variant(value.value, index);
        } else {
            Result<> result;
            std::apply([&](auto&... fields) { (void)((result = read(fields)) && ...); }, fields_of(value));
            return result;
        }
    }

private:
    static std::unexpected<Error> underrun(std::size_t remaining, std::size_t needed) {
        return fail("not enough bytes remaining in buffer ({} < {})", remaining, needed);
    }

    Result<ByteView> take(std::size_t count) {
        if (count > remaining())
            return underrun(remaining(), count);
        return std::exchange(rest_, rest_.subspan(count)).first(count);
    }

    template <Number T>
    Result<T> next() {
        T number;
        QN_TRY(read(number));
        return number;
    }

    Result<std::size_t> next_count() {
        auto count = QN_TRY(next<std::int32_t>());
        if (count < 0)
            return fail("number too small to fit in target type");
        return count;
    }

    /// Counted from 0.
    Result<std::size_t> next_variant(std::string_view enumeration, std::int32_t count) {
        auto number = QN_TRY(next<std::int32_t>());
        if (number < 1 || number > count)
            return fail("Invalid {} enum value: {}", enumeration, number);
        return number - 1;
    }

    template <std::size_t candidate = 0, class... Variants>
    Result<> read_variant(std::variant<Variants...>& variant, std::size_t index) {
        if constexpr (candidate + 1 < sizeof...(Variants))
            if (index != candidate)
                return read_variant<candidate + 1>(variant, index);
        return read(variant.template emplace<candidate>());
    }

    ByteView rest_;
};

/// The value that fills `bytes` exactly.
template <class T>
Result<T> lift_value(ByteView bytes) {
    Cursor cursor(bytes);
    T value{};
    QN_TRY(cursor.read(value));
    if (cursor.remaining() != 0)
        return fail("junk data left in buffer after lifting (count: {})", cursor.remaining());
    return value;
}

inline std::int32_t lower_count(std::size_t count) {
    if (count > std::numeric_limits<std::int32_t>::max())
        throw std::length_error("number too large to fit in target type");
    return static_cast<std::int32_t>(count);
}

/// Hands the encoding of `value` to `put`, piece by piece.
template <class T>
void lower_value(const T& value, const std::invocable<ByteView> auto& put) {
    if constexpr (std::is_arithmetic_v<T>) {
        auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
        std::ranges::reverse(bytes);
        put(bytes);
    } else if constexpr (std::same_as<T, std::string> || ByteList<T>) {
        lower_value(lower_count(value.size()), put);
        put(ByteView(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
    } else if constexpr (is_a<T, std::vector>) {
        lower_value(lower_count(value.size()), put);
        for (const auto& item : value)
            lower_value(item, put);
    } else if constexpr (is_a<T, std::optional>) {
        lower_value(value.has_value(), put);
        if (value)
            lower_value(*value, put);
    } else if constexpr (std::is_enum_v<T>) {
        lower_value(static_cast<std::int32_t>(value) + 1, put);
    } else if constexpr (Choice<T>) {
        lower_value(static_cast<std::int32_t>(value.value.index()) + 1, put);
        std::visit([&](const auto& variant) { lower_value(variant, put); }, value.value);
    } else {
        std::apply([&](const auto&... fields) { (lower_value(fields, put), ...); }, fields_of(value));
    }
}

} // namespace qn::ffi

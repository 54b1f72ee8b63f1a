// What qn_client.hpp is made of: buffers, handles, the encoding of values, calls and callbacks.
// Apps include qn_client.hpp, not this. It keeps to C++17 and the standard library, so that any compiler takes it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qn_client.h"

namespace qn_client {

using Bytes = std::vector<std::uint8_t>;

/// A failure that no call declares: a delegate that threw, a call from the wrong thread, a library of another version.
class UnexpectedFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// Filled in by qn_client.hpp.
inline bool library_matches();
[[noreturn]] inline void throw_declared_error(std::string_view encoded);
/// `members()` gives the members of a record, in the order of its encoding.
template <class Record>
struct Fields;
template <class Delegate>
void register_table();

template <class T, template <class...> class Template>
inline constexpr bool is_a = false;
template <template <class...> class Template, class... Parts>
inline constexpr bool is_a<Template<Parts...>, Template> = true;

/// Owns memory of the library's.
class Buffer {
public:
    explicit Buffer(QnByteBuffer raw) : raw_(raw) {}
    Buffer(Buffer&& other) noexcept : raw_(other.release()) {}
    Buffer& operator=(Buffer&&) = delete;

    ~Buffer() {
        QnCallStatus status{};
        if (raw_.data)
            qn_client_buffer_free(raw_, &status);
    }

    /// Empty, with room for `capacity` bytes.
    static Buffer with_capacity(std::size_t capacity) {
        QnCallStatus status{};
        Buffer buffer(qn_client_buffer_reserve({}, capacity, &status));
        Buffer message(status.error_buf);
        if (status.code != QN_CALL_SUCCESS)
            throw std::bad_alloc();
        return buffer;
    }

    static Buffer copy_of(std::string_view bytes) {
        auto buffer = with_capacity(bytes.size());
        buffer.append(bytes.data(), bytes.size());
        return buffer;
    }

    void append(const void* data, std::size_t size) {
        std::copy_n(static_cast<const std::uint8_t*>(data), size, raw_.data + raw_.len);
        raw_.len += size;
    }

    std::string_view bytes() const {
        return {reinterpret_cast<const char*>(raw_.data), static_cast<std::size_t>(raw_.len)};
    }

    QnByteBuffer release() { return std::exchange(raw_, {}); }

private:
    QnByteBuffer raw_;
};

/// Owns one reference to an object of the library's. A copy is another reference to the same object.
template <class Object, Object* (*clone)(Object*, QnCallStatus*), void (*drop)(Object*, QnCallStatus*)>
class Handle {
public:
    explicit Handle(Object* raw) : raw_(raw) {}
    Handle(Handle&& other) noexcept : raw_(other.release()) {}

    Handle(const Handle& other) {
        QnCallStatus status{};
        raw_ = other.raw_ ? clone(other.raw_, &status) : nullptr;
    }

    Handle& operator=(Handle other) noexcept {
        std::swap(raw_, other.raw_);
        return *this;
    }

    ~Handle() {
        QnCallStatus status{};
        if (raw_)
            drop(raw_, &status);
    }

    Object* release() { return std::exchange(raw_, nullptr); }

private:
    Object* raw_;
};

/// Hands the encoding of `value` to `put`, piece by piece. Every system that the library runs on is little-endian.
template <class T, class Put>
void write(const T& value, const Put& put) {
    [[maybe_unused]] auto write_count = [&](std::size_t count) {
        if (count > INT32_MAX)
            throw std::length_error("too large for the library");
        write(static_cast<std::int32_t>(count), put);
    };
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        std::array<char, sizeof value> bytes;
        std::memcpy(bytes.data(), &value, sizeof value);
        std::reverse(bytes.begin(), bytes.end());
        put(bytes.data(), bytes.size());
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) {
        write_count(value.size());
        put(value.data(), value.size());
    } else if constexpr (is_a<T, std::vector>) {
        write_count(value.size());
        for (const auto& item : value)
            write(item, put);
    } else if constexpr (is_a<T, std::optional>) {
        write(value.has_value(), put);
        if (value)
            write(*value, put);
    } else if constexpr (is_a<T, std::variant>) {
        write_count(value.index() + 1);
        std::visit([&](const auto& variant) { write(variant, put); }, value);
    } else {
        std::apply([&](auto... field) { (write(value.*field, put), ...); }, Fields<T>::members());
    }
}

inline std::string_view take(std::string_view& rest, std::size_t count) {
    if (count > rest.size())
        throw UnexpectedFailure("a value from the library is cut short");
    return std::exchange(rest, rest.substr(count)).substr(0, count);
}

template <class T>
T read(std::string_view& rest);

template <class Variant, std::size_t index = 0>
Variant read_variant(std::string_view& rest, std::uint32_t number) {
    if constexpr (index == std::variant_size_v<Variant>)
        throw UnexpectedFailure("a value from the library has an unknown variant");
    else if (number == index + 1)
        return read<std::variant_alternative_t<index, Variant>>(rest);
    else
        return read_variant<Variant, index + 1>(rest, number);
}

/// Takes one value off the front of `rest`.
template <class T>
T read(std::string_view& rest) {
    T value{};
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        auto bytes = take(rest, sizeof value);
        std::reverse_copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(&value));
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) {
        auto bytes = take(rest, read<std::uint32_t>(rest));
        const auto* first = reinterpret_cast<const typename T::value_type*>(bytes.data());
        value.assign(first, first + bytes.size());
    } else if constexpr (is_a<T, std::vector>) {
        for (auto count = read<std::uint32_t>(rest); count > 0; --count)
            value.push_back(read<typename T::value_type>(rest));
    } else if constexpr (is_a<T, std::optional>) {
        if (read<bool>(rest))
            value = read<typename T::value_type>(rest);
    } else if constexpr (is_a<T, std::variant>) {
        value = read_variant<T>(rest, read<std::uint32_t>(rest));
    } else {
        std::apply([&](auto... field) { ((value.*field = read<std::decay_t<decltype(value.*field)>>(rest)), ...); },
                   Fields<T>::members());
    }
    return value;
}

/// A number, where an owner is expected.
template <class T>
struct Number {
    T raw;
    T release() const { return raw; }
};

/// The handle of a delegate is the address of a `shared_ptr` to it, which the library's `free` call deletes.
template <class Delegate>
struct DelegateHandle {
    std::unique_ptr<std::shared_ptr<Delegate>> holder;

    std::uint64_t release() { return reinterpret_cast<std::uintptr_t>(holder.release()); }

    static std::shared_ptr<Delegate>* find(std::uint64_t handle) {
        return reinterpret_cast<std::shared_ptr<Delegate>*>(static_cast<std::uintptr_t>(handle));
    }

    static void drop(std::uint64_t handle) { delete find(handle); }
};

/// An owner of the C form of `value`.
template <class T>
auto lower(const T& value) {
    if constexpr (std::is_arithmetic_v<T>) {
        return Number<std::conditional_t<std::is_same_v<T, bool>, std::int8_t, T>>{value};
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        return Buffer::copy_of(value);
    } else {
        std::size_t size = 0;
        write(value, [&](const void*, std::size_t piece) { size += piece; });
        auto buffer = Buffer::with_capacity(size);
        write(value, [&](const void* data, std::size_t piece) { buffer.append(data, piece); });
        return buffer;
    }
}

/// Every call consumes the reference that it is given.
template <class Object, Object* (*clone)(Object*, QnCallStatus*), void (*drop)(Object*, QnCallStatus*)>
Handle<Object, clone, drop> lower(const Handle<Object, clone, drop>& handle) {
    return handle;
}

template <class Delegate>
DelegateHandle<Delegate> lower(const std::shared_ptr<Delegate>& delegate) {
    if (!delegate)
        throw std::invalid_argument("the delegate must not be null");
    register_table<Delegate>();
    return {std::make_unique<std::shared_ptr<Delegate>>(delegate)};
}

template <class T>
T lift(Buffer buffer) {
    auto bytes = buffer.bytes();
    if constexpr (std::is_same_v<T, std::string>)
        return std::string(bytes);
    else
        return read<T>(bytes);
}

template <class T, class Raw>
T lift(Raw raw) {
    return static_cast<T>(raw);
}

/// The C type in which a `T` comes from the library, and the type that owns it.
template <class T>
using Raw = std::conditional_t<std::is_same_v<T, bool>, std::int8_t,
                               std::conditional_t<std::is_arithmetic_v<T> || std::is_void_v<T>, T, QnByteBuffer>>;
template <class C>
using Owner = std::conditional_t<std::is_same_v<C, QnByteBuffer>, Buffer, C>;

inline void throw_if_failed(const QnCallStatus& status) {
    Buffer error(status.error_buf);
    if (status.code == QN_CALL_DECLARED_ERROR)
        throw_declared_error(error.bytes());
    if (status.code != QN_CALL_SUCCESS)
        throw UnexpectedFailure(std::string(error.bytes()));
}

template <class Result, class Function, class... Arguments>
Result call(Function function, const Arguments&... arguments) {
    static const bool matches = library_matches();
    if (!matches)
        throw UnexpectedFailure("qn_client.hpp was generated from another version of the library");

    QnCallStatus status{};
    // Nothing is handed over until every argument has been lowered.
    auto invoke = [&](auto... owners) { return function(owners.release()..., &status); };
    if constexpr (std::is_void_v<Result>) {
        invoke(lower(arguments)...);
        throw_if_failed(status);
    } else {
        auto raw = invoke(lower(arguments)...);
        throw_if_failed(status);
        return lift<Result>(Owner<decltype(raw)>(raw));
    }
}

inline void report_failure(QnCallStatus* status, const char* message) {
    QnCallStatus ignored{};
    auto size = static_cast<std::int32_t>(std::strlen(message));
    auto text = qn_client_buffer_from_bytes({size, reinterpret_cast<const std::uint8_t*>(message)}, &ignored);
    Buffer ignored_message(ignored.error_buf);
    *status = {QN_CALL_UNEXPECTED_FAILURE, text};
}

/// The entry of a function table that calls `method`, whose type comes apart: the plainer form, which every compiler
/// takes.
template <class Method, Method method>
struct Callback;

template <class Delegate, class Result, class... Arguments, Result (Delegate::*method)(Arguments...)>
struct Callback<Result (Delegate::*)(Arguments...), method> {
    static void entry(std::uint64_t handle, Raw<Arguments>... raw, [[maybe_unused]] Raw<Result>* result,
                      QnCallStatus* status) {
        auto invoke = [&](auto... owners) {
            return (**DelegateHandle<Delegate>::find(handle).*method)(lift<Arguments>(std::move(owners))...);
        };
        try {
            if constexpr (std::is_void_v<Result>)
                invoke(Owner<Raw<Arguments>>(raw)...);
            else
                *result = lower(invoke(Owner<Raw<Arguments>>(raw)...)).release();
        } catch (const std::exception& failure) {
            report_failure(status, failure.what());
        } catch (...) {
            report_failure(status, "unknown exception");
        }
    }
};

} // namespace detail

} // namespace qn_client

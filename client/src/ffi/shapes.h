// Sorts the types of the interface by shape, which decides both their encoding and their description.
// A type of none of these shapes is a record.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace qn::ffi {

template <class T, template <class...> class Template>
constexpr bool is_a = false;

template <template <class...> class Template, class... Parts>
constexpr bool is_a<Template<Parts...>, Template> = true;

/// Bytes, whatever their storage: key material has storage of its own.
template <class T>
concept ByteList = is_a<T, std::vector> && std::same_as<typename T::value_type, std::uint8_t>;

template <class T>
concept Number = std::is_arithmetic_v<T> && !std::same_as<T, bool>;

/// An enumeration whose variants have fields.
template <class T>
concept Choice = is_a<decltype(T::value), std::variant>;

/// "InputEvent" for `qn::InputEvent`.
template <class T>
consteval std::string_view name_of() {
    std::string_view function = __PRETTY_FUNCTION__; // "... name_of() [T = qn::InputEvent]"
    function.remove_suffix(1);
    return function.substr(function.rfind(':') + 1);
}

} // namespace qn::ffi

// Reaches the fields of a plain struct in declared order, so that a record lists them once
// and every encoding follows from that list.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>

namespace qn {

namespace detail {

struct AnyField {
    template <class T>
    operator T() const; // NOLINT(google-explicit-constructor): stands in for a field of any type
};

template <class Record, class... Fields>
consteval std::size_t count_fields() {
    if constexpr (requires { Record{Fields{}..., AnyField{}}; })
        return count_fields<Record, Fields..., AnyField>();
    else
        return sizeof...(Fields);
}

} // namespace detail

template <class Record>
constexpr std::size_t field_count = detail::count_fields<std::remove_cv_t<Record>>();

/// A tuple of references to the fields of `record`.
template <class Record>
constexpr auto fields_of(Record& record) {
    constexpr auto count = field_count<Record>;
    if constexpr (count == 0) {
        return std::tie();
    } else if constexpr (count == 1) {
        auto& [a] = record;
        return std::tie(a);
    } else if constexpr (count == 2) {
        auto& [a, b] = record;
        return std::tie(a, b);
    } else if constexpr (count == 3) {
        auto& [a, b, c] = record;
        return std::tie(a, b, c);
    } else if constexpr (count == 4) {
        auto& [a, b, c, d] = record;
        return std::tie(a, b, c, d);
    } else if constexpr (count == 5) {
        auto& [a, b, c, d, e] = record;
        return std::tie(a, b, c, d, e);
    } else if constexpr (count == 6) {
        auto& [a, b, c, d, e, f] = record;
        return std::tie(a, b, c, d, e, f);
    } else if constexpr (count == 7) {
        auto& [a, b, c, d, e, f, g] = record;
        return std::tie(a, b, c, d, e, f, g);
    } else {
        auto& [a, b, c, d, e, f, g, h] = record;
        return std::tie(a, b, c, d, e, f, g, h);
    }
}

} // namespace qn

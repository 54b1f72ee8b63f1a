// What a message or an event costs a queue that is bounded in bytes: itself, and its texts, data and lists, but not
// what the items of a list hold in turn. Cheap enough for the path of every input event and every frame, and for any
// thread.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <variant>

#include "base/src/fields.h"

namespace qn {

template <class Message>
std::size_t held_bytes(const Message& message) {
    auto owned = [](const auto& field) -> std::size_t {
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (requires {
                          field.size();
                          typename Field::value_type;
                      })
            return field.size() * sizeof(typename Field::value_type);
        else
            return 0;
    };
    auto kind_holds = [&]<class Kind>(const Kind& kind) -> std::size_t {
        if constexpr (std::is_class_v<Kind>)
            return std::apply([&](const auto&... field) { return (std::size_t{0} + ... + owned(field)); },
                              fields_of(kind));
        else
            return 0;
    };
    return sizeof(Message) + std::visit(kind_holds, message.value);
}

} // namespace qn

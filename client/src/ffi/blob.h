// Writes the description of one item of the interface, from which the bindings are generated, and folds its checksum.
// All of it runs in the compiler. docs/interface.md gives the layout.
#pragma once

#include "client/src/ffi/call.h"

namespace qn::ffi {

struct Item {
    std::string_view kind;
    std::string_view owner; ///< of a constructor or a method
    std::string_view name;
    std::string_view doc;
    std::optional<std::size_t> slot; ///< of a delegate's method
};

struct Field {
    std::string_view name, doc;
};

using Fields = std::initializer_list<Field>;

struct Variant {
    std::string_view name, doc;
    Fields fields;
};

using Variants = std::initializer_list<Variant>;

template <class T>
using TypeOf = std::type_identity<std::remove_cvref_t<T>>;

class Description {
public:
    /// A word is a text, a number or a `TypeOf`.
    constexpr void line(std::string_view key, const auto&... words) {
        put(key);
        ((put(" "), put(words)), ...);
        put("\n");
    }

    constexpr std::string_view text() const { return {text_.data(), size_}; }

private:
    constexpr void put(std::string_view text) {
        for (char letter : text)
            text_[size_++] = letter;
    }

    constexpr void put(std::size_t number) {
        if (number >= 10)
            put(number / 10);
        text_[size_++] = static_cast<char>('0' + number % 10);
    }

    template <class T>
    constexpr void put(std::type_identity<T>) {
        if constexpr (std::is_void_v<T>) {
            put("void");
        } else if constexpr (std::same_as<T, bool>) {
            put("bool");
        } else if constexpr (Number<T>) {
            put(std::floating_point<T> ? "f" : std::signed_integral<T> ? "i" : "u");
            put(sizeof(T) * 8);
        } else if constexpr (std::same_as<T, std::string>) {
            put("string");
        } else if constexpr (ByteList<T>) {
            put("bytes");
        } else if constexpr (is_a<T, std::vector> || is_a<T, std::optional>) {
            put(is_a<T, std::vector> ? "list<" : "optional<");
            put(TypeOf<typename T::value_type>());
            put(">");
        } else if constexpr (is_a<T, Handle> || is_a<T, DelegateHandle> || is_a<T, std::shared_ptr>) {
            put(name_of<typename T::element_type>());
        } else {
            put(name_of<T>());
        }
    }

    std::array<char, 1024> text_{};
    std::size_t size_ = 0;
};

constexpr void require(bool holds) {
    if (!holds)
        throw std::logic_error("the description does not match the type");
}

template <class Record>
constexpr void add_fields(Description& description, Fields fields) {
    require(fields.size() == field_count<Record>);
    const auto* field = fields.begin();
    [&]<class... T>(std::type_identity<std::tuple<T...>>) {
        ((description.line("field", field->name, TypeOf<T>(), field->doc), ++field), ...);
    }(TypeOf<decltype(fields_of(std::declval<Record&>()))>());
}

template <class Payload>
constexpr void add_variant(Description& description, const Variant& variant) {
    description.line("variant", variant.name, variant.doc);
    add_fields<Payload>(description, variant.fields);
}

constexpr Description describe(Item item) {
    Description description;
    description.line("kind", item.kind);
    description.line("module", "qn_client");
    if (!item.owner.empty())
        description.line("owner", item.owner);
    description.line("name", item.name);
    description.line("async", "false");
    if (item.slot)
        description.line("slot", *item.slot);
    description.line("doc", item.doc);
    return description;
}

template <class R, class... A>
constexpr Description describe_call(Item item, Signature<R, A...>, ArgumentNames names) {
    auto description = describe(item);
    [[maybe_unused]] const auto* name = names.begin();
    (description.line("argument", *name++, TypeOf<A>()), ...);
    if constexpr (is_a<R, std::expected>) {
        description.line("result", TypeOf<typename R::value_type>());
        description.line("error", TypeOf<typename R::error_type>());
    } else {
        description.line("result", TypeOf<R>());
    }
    return description;
}

template <class Record>
constexpr Description describe_record(std::string_view doc, Fields fields) {
    auto description = describe({"record", {}, name_of<Record>(), doc});
    add_fields<Record>(description, fields);
    return description;
}

template <class Enum>
constexpr Description describe_enum(std::string_view doc, Variants variants) {
    auto description = describe({"enum", {}, name_of<Enum>(), doc});
    if constexpr (Choice<Enum>) {
        const auto* variant = variants.begin();
        [&]<class... T>(std::type_identity<std::variant<T...>>) {
            ((require(variant->name == name_of<T>()), add_variant<T>(description, *variant++)), ...);
        }(TypeOf<decltype(Enum::value)>());
        require(variant == variants.end());
    } else {
        require(variants.size() == std::to_underlying(last_value(Enum())) + 1U);
        for (const auto& variant : variants)
            description.line("variant", variant.name, variant.doc);
    }
    return description;
}

/// Each variant has one field, the message.
constexpr Description describe_error(std::string_view name, std::string_view doc, Variants variants) {
    struct Message {
        std::string text;
    };
    auto description = describe({"error", {}, name, doc});
    for (const auto& variant : variants)
        add_variant<Message>(description, variant);
    return description;
}

/// The text that `Make` gives, and a zero byte: a Windows export has no size by which to find its end.
template <class Make>
consteval auto blob(Make) {
    constexpr Description description = Make()();
    std::array<char, description.text().size() + 1> bytes{};
    std::ranges::copy(description.text(), bytes.begin());
    return bytes;
}

/// FNV-1a, folded to 16 bits.
consteval std::uint16_t checksum(std::span<const char> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (char byte : bytes)
        hash = (hash ^ static_cast<std::uint8_t>(byte)) * 0x100000001b3;
    return static_cast<std::uint16_t>(hash ^ hash >> 16 ^ hash >> 32 ^ hash >> 48);
}

consteval bool same_but_for_case(std::string_view first, std::string_view second) {
    auto upper = [](char letter) { return letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter; };
    return std::ranges::equal(first, second, {}, upper, upper);
}

} // namespace qn::ffi

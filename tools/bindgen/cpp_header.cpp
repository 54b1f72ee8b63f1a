// Writes qn_client.hpp: the types, delegates, objects and functions in C++, over qn_client_support.hpp.
#include <algorithm>

#include <fmt/ranges.h>

#include "tools/bindgen/interface.h"
#include "tools/bindgen/spelling.h"

namespace qn::bindgen {

namespace {

constexpr auto opening = R"(// {doc}
// The interface in C++17, which embedding.md in share/doc/QuillNest explains. Any call may throw `UnexpectedFailure`.
// {notice}
#pragma once

#include "qn_client_support.hpp"

namespace qn_client {{

inline bool detail::library_matches() {{
#define QN_CLIENT_AND_MATCHES(function, value) &&function() == value
    return qn_client_contract_version() == QN_CLIENT_CONTRACT_VERSION QN_CLIENT_CHECKSUMS(QN_CLIENT_AND_MATCHES);
#undef QN_CLIENT_AND_MATCHES
}}
)";

constexpr auto error_class = R"(
{doc}class {name} : public std::runtime_error {{
public:
    enum class Kind : std::int32_t {{
{variants}    }};

    {name}(Kind its_kind, const std::string& message) : std::runtime_error(message), kind(its_kind) {{}}

    Kind kind;
}};

inline void detail::throw_declared_error(std::string_view encoded) {{
    auto kind = read<{name}::Kind>(encoded);
    throw {name}(kind, read<std::string>(encoded));
}}
)";

constexpr auto delegate_class = R"(
{doc}/// An operation that is not overridden does nothing, or answers no. A delegate must not own its `{object}`, nor
/// anything that keeps one alive: the two would keep each other alive for ever.
class {name} {{
public:
    virtual ~{name}() = 0;
{operations}}};

inline {name}::~{name}() = default;

template <>
inline void detail::register_table<{name}>() {{
    static constexpr Qn{name}VTable table{{
{entries}        DelegateHandle<{name}>::drop,
    }};
    qn_client_fn_init_callback_vtable_{symbol}(&table);
}}
)";

constexpr auto object_class = R"(
{doc}/// A copy refers to the same object.
class {name} {{
public:
    using Handle = detail::Handle<Qn{name}, qn_client_fn_clone_{symbol}, qn_client_fn_free_{symbol}>;
{members}
    const Handle& handle() const {{ return handle_; }}

private:
    Handle handle_;
}};
)";

/// "Name" in "list<Name>".
std::string item_type(const std::string& type) {
    auto first = type.find('<') + 1;
    return type.substr(first, type.size() - first - 1);
}

std::string cpp_type(const std::string& type) {
    if (auto number = number_type(type); !number.empty())
        return number.ends_with("_t") ? "std::" + number : number;
    if (type.ends_with('>'))
        return fmt::format("std::{}<{}>", type.starts_with("list") ? "vector" : "optional", cpp_type(item_type(type)));
    return type == "string" ? "std::string" : type == "bytes" ? "Bytes" : type;
}

std::string parameter_type(const Interface& api, const std::string& type) {
    if (type == "string")
        return "std::string_view";
    if (api.kind_of(type) == "delegate")
        return fmt::format("const std::shared_ptr<{}>&", type);
    return type == "bool" || !number_type(type).empty() ? cpp_type(type) : fmt::format("const {}&", cpp_type(type));
}

std::string identifier(const std::string& name) {
    return name == "public" ? name + "_" : name;
}

std::string enumerators(const Item& type, const std::string& indent) {
    std::string text;
    for (int number = 1; const auto& variant : type.variants)
        text += fmt::format("{}{} = {}, ///< {}\n", indent, variant.name, number++, variant.doc);
    return text;
}

std::string structure(const Variant& shape, const std::string& indent) {
    auto text = fmt::format("{}{}struct {} {{\n", comment(indent, shape.doc), indent, shape.name);
    for (const auto& field : shape.fields) {
        // A variant may have the name of the enumeration that it holds.
        const auto* scope = field.type == shape.name ? "qn_client::" : "";
        text += fmt::format("{}    {}{} {}; ///< {}\n", indent, scope, cpp_type(field.type), identifier(field.name),
                            field.doc);
    }
    return text + indent + "};\n";
}

/// Tells the encoding which fields a type has.
std::string field_list(const std::string& type, const std::vector<Member>& fields) {
    std::vector<std::string> members;
    for (const auto& field : fields)
        members.push_back(fmt::format("&{}::{}", type, identifier(field.name)));
    return fmt::format("\ntemplate <>\nstruct detail::Fields<{}> {{\n    static auto members() {{\n", type) +
           with_list("        return std::make_tuple", members, ";") + "    }\n};\n";
}

std::string record(const Item& type) {
    return "\n" + structure({type.name, type.doc, type.members}, "") + field_list(type.name, type.members);
}

bool is_plain(const Item& enumeration) {
    return std::ranges::all_of(enumeration.variants, [](const auto& variant) { return variant.fields.empty(); });
}

std::string plain_enumeration(const Item& type) {
    return fmt::format("\n{}enum class {} : std::int32_t {{\n{}}};\n", comment("", type.doc), type.name,
                       enumerators(type, "    "));
}

std::string choice(const Item& type) {
    std::string structures, field_lists;
    std::vector<std::string> names;
    for (const auto& variant : type.variants) {
        structures += structure(variant, "    ");
        field_lists += field_list(type.name + "::" + variant.name, variant.fields);
        names.push_back(variant.name);
    }
    return fmt::format("\n{}struct {} {{\n{}\n    std::variant<{}> value;\n}};\n{}{}", comment("", type.doc), type.name,
                       structures, fmt::join(names, ", "), field_lists, field_list(type.name, {{"value"}}));
}

std::string delegate(const Interface& api, const Item& type) {
    std::string operations, entries;
    for (const auto& item : api.owned_by(type)) {
        std::vector<std::string> parameters;
        for (const auto& argument : item.members)
            parameters.push_back(fmt::format("{} /*{}*/", cpp_type(argument.type), argument.name));
        auto head = fmt::format("    virtual {} {}", cpp_type(item.result), item.name);
        operations += "\n" + comment("    ", item.doc) +
                      with_list(head, parameters, item.result == "void" ? " {}" : " { return {}; }");
        entries += fmt::format("        Callback<decltype(&{0}::{1}), &{0}::{1}>::entry,\n", type.name, item.name);
    }
    return fmt::format(delegate_class, fmt::arg("doc", comment("", type.doc)), fmt::arg("name", type.name),
                       fmt::arg("object", served_by(type.name)), fmt::arg("symbol", lower_case(type.name)),
                       fmt::arg("operations", operations), fmt::arg("entries", entries));
}

/// A constructor, a method or a free function.
std::string function(const Interface& api, const Item& item) {
    std::vector<std::string> parameters, arguments{"qn_client_fn_" + item.symbol()};
    if (item.kind == "method")
        arguments.emplace_back("handle_");
    for (const auto& argument : item.members) {
        parameters.push_back(fmt::format("{} {}", parameter_type(api, argument.type), argument.name));
        arguments.push_back(argument.name + (api.kind_of(argument.type) == "object" ? ".handle()" : ""));
    }

    std::string indent = item.owner.empty() ? "" : "    ";
    auto text =
        "\n" + comment(indent, item.doc) + (item.error.empty() ? "" : comment(indent, "Throws `" + item.error + "`."));
    if (item.kind == "constructor")
        return text +
               with_list(fmt::format("    {}{}", parameters.empty() ? "" : "explicit ", item.owner), parameters, "") +
               with_list("        : handle_(detail::call<Handle>", arguments, ") {}");

    auto result = cpp_type(item.result);
    auto head = fmt::format("{}{} {}", item.owner.empty() ? "inline " : indent, result, item.name);
    return text + with_list(head, parameters, item.owner.empty() ? " {" : " const {") +
           with_list(fmt::format("{}    return detail::call<{}>", indent, result), arguments, ";") + indent + "}\n";
}

std::string object(const Interface& api, const Item& type) {
    std::string members;
    for (const auto& item : api.owned_by(type))
        members += function(api, item);
    return fmt::format(object_class, fmt::arg("doc", comment("", type.doc)), fmt::arg("name", type.name),
                       fmt::arg("symbol", lower_case(type.name)), fmt::arg("members", members));
}

} // namespace

// Within a kind the order is alphabetical, so a record or an object can only use those that sort before it.
std::string cpp_header(const Interface& api) {
    auto text =
        fmt::format(opening, fmt::arg("doc", api.of_kind("namespace").at(0).doc), fmt::arg("notice", generated_notice));
    for (const auto& type : api.of_kind("error"))
        text += fmt::format(error_class, fmt::arg("doc", comment("", type.doc)), fmt::arg("name", type.name),
                            fmt::arg("variants", enumerators(type, "        ")));
    for (const auto& type : api.of_kind("enum"))
        text += is_plain(type) ? plain_enumeration(type) : "";
    for (const auto& type : api.of_kind("enum"))
        text += is_plain(type) ? "" : choice(type);
    for (const auto& type : api.of_kind("record"))
        text += record(type);
    for (const auto& type : api.of_kind("delegate"))
        text += delegate(api, type);
    for (const auto& type : api.of_kind("object"))
        text += object(api, type);
    for (const auto& item : api.of_kind("func"))
        text += function(api, item);
    return text + "\n} // namespace qn_client\n";
}

} // namespace qn::bindgen

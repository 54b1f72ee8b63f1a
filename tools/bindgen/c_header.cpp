// Writes qn_client.h: the functions that an app calls, in plain C, with the layout of each encoded type in comments.
#include <fmt/ranges.h>

#include "tools/bindgen/interface.h"
#include "tools/bindgen/spelling.h"

namespace qn::bindgen {

namespace {

constexpr auto opening = R"(// {doc}
// The interface in plain C: the encoding of values, then each call. The rules that hold for all calls, and the calls
// that block, are in embedding.md, which the package installs in share/doc/QuillNest.
// {notice}
#ifndef QN_CLIENT_H
#define QN_CLIENT_H

// Values
//
// A number crosses as its C type, a bool as an int8_t that must be 0 or 1 (any other byte fails the call), an object as
// its handle, and a delegate as the uint64_t that names it. Every other value crosses in a QnByteBuffer, whose type the
// note in brackets gives:
//   - a string that is by itself an argument, a result or a callback's argument is its UTF-8 bytes and nothing more:
//     no count in front, no zero at the end;
//   - anything else holds exactly one value in this encoding, with nothing between its parts and nothing after them:
//       u8, i8               1 byte
//       u16 to u64, i16 ...  2, 4 or 8 bytes, big-endian (the most significant byte first)
//       f32, f64             the bits of the IEEE 754 value, as a big-endian u32 or u64
//       bool                 1 byte, 0 or 1
//       string, bytes        the count of bytes as a big-endian i32, then the bytes; a string inside a record, a list
//                            or an optional always has its count
//       list<T>              the count of items as a big-endian i32, then each item
//       optional<T>          the tag byte 0 when there is none; or the tag byte 1, then the T
//       enum, error          the variant's number as a big-endian i32, counted from 1 in the order below, then the
//                            variant's fields in order
//       record               its fields in the order below
// For example: the Resolution 1920 by 1080 is 00 00 07 80 00 00 04 38; an absent optional<string> is 00; the
// InputEvent Key with hid 4, pressed, is 00 00 00 04 00 04 01; the CoreError Network with the message "abc" is
// 00 00 00 02 00 00 00 03 61 62 63; and the string "abc" as an argument by itself is 61 62 63.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {{
#endif

#define QN_CLIENT_CONTRACT_VERSION {version}

/// Bytes in the library's memory. Whoever is given a buffer owns it: a call takes over its arguments, even when it
/// fails, and the app frees the results of calls and the arguments of callbacks.
typedef struct QnByteBuffer {{
    uint64_t capacity;
    uint64_t len;
    uint8_t* data;
}} QnByteBuffer;

/// Bytes that the app lends for the length of one call.
typedef struct QnBorrowedBytes {{
    int32_t len;
    const uint8_t* data;
}} QnBorrowedBytes;

enum {{
    QN_CALL_SUCCESS = 0,
    QN_CALL_DECLARED_ERROR = 1,    ///< `error_buf` holds the encoded error.
    QN_CALL_UNEXPECTED_FAILURE = 2 ///< `error_buf` holds a message in UTF-8.
}};

/// How a call ended. The caller zeroes it before, and frees `error_buf` after a failure.
typedef struct QnCallStatus {{
    int8_t code;
    QnByteBuffer error_buf;
}} QnCallStatus;

/// Must equal QN_CLIENT_CONTRACT_VERSION.
uint32_t qn_client_contract_version(void);

/// A buffer of `size` zeros.
QnByteBuffer qn_client_buffer_alloc(uint64_t size, QnCallStatus* call_status);
/// A buffer with a copy of `bytes`.
QnByteBuffer qn_client_buffer_from_bytes(QnBorrowedBytes bytes, QnCallStatus* call_status);
/// Takes over `buffer`, and gives its bytes back with room for `additional` more.
QnByteBuffer qn_client_buffer_reserve(QnByteBuffer buffer, uint64_t additional, QnCallStatus* call_status);
/// Frees a buffer that the library gave you: a result, the `error_buf` of a failed call, or an argument of a callback.
/// Never one that you passed to a call, which took it over.
void qn_client_buffer_free(QnByteBuffer buffer, QnCallStatus* call_status);
)";

constexpr auto object_functions = R"(
/// Adds a reference. Every call consumes the reference that it is given, so pass each one a clone.
Qn{0}* qn_client_fn_clone_{1}(Qn{0}* self, QnCallStatus* call_status);
/// Drops a reference. The object goes with the last one, on the thread that drops it.
void qn_client_fn_free_{1}(Qn{0}* self, QnCallStatus* call_status);
)";

constexpr auto table_rules =
    "Set every entry. An entry is called on the thread that needs it, with the delegate's number as `self`. It owns "
    "the buffers that it is given, and frees each with qn_client_buffer_free or passes it on to a call. It reports a "
    "failure by setting `call_status->code` to 2 and `call_status->error_buf` to a buffer with a message in UTF-8, "
    "which the library frees. Without a result, `result` points to a byte to be left alone.";

constexpr auto table_end =
    R"(    /// The library is done with this delegate: it comes once for each number that a constructor was given, when the
    /// object is gone and its last task has ended. It never comes if the process exits first, or if a thread was ended
    /// inside one of the delegate's callbacks.
    void (*free)(uint64_t self);
}} Qn{0}VTable;

{2}void qn_client_fn_init_callback_vtable_{1}(const Qn{0}VTable* table);
)";

constexpr auto closing = R"(
#ifdef __cplusplus
}
#endif

#endif
)";

std::string c_type(const Interface& api, const std::string& type) {
    if (type == "void")
        return type;
    if (api.kind_of(type) == "object")
        return fmt::format("Qn{}*", type);
    if (api.kind_of(type) == "delegate")
        return "uint64_t";
    auto number = number_type(type == "bool" ? "i8" : type);
    return number.empty() ? "QnByteBuffer" : number;
}

/// The declared type where the C type hides it.
std::string declared(const Interface& api, const std::string& type) {
    if (type == "bool")
        return "bool, 0 or 1";
    return c_type(api, type) == "QnByteBuffer" ? type : "";
}

/// What a callback with a result does with its slot, and who owns what goes into it.
std::string result_slot(const Interface& api, const std::string& type) {
    if (type == "bool")
        return "Store 0 or 1 in `*result`, which holds 0 before the call.";
    return fmt::format("Store in `*result` a buffer from qn_client_buffer_alloc, _from_bytes or _reserve holding the "
                       "{} as encoded above; the library frees it. It is empty before the call, and left so it fails "
                       "the callback.",
                       declared(api, type));
}

/// The doc comment, and the declared types where the C types hide them.
std::string function_comment(const Interface& api, const Item& item, std::string_view indent) {
    auto text = comment(indent, item.doc);
    std::vector<std::string> notes;
    for (const auto& argument : item.members)
        if (api.kind_of(argument.type) == "object")
            notes.push_back(fmt::format("{}: consumed like the handle of the call, so pass a clone", argument.name));
        else if (auto type = declared(api, argument.type); !type.empty())
            notes.push_back(fmt::format("{}: {}", argument.name, type));
    if (auto type = declared(api, item.result); !type.empty())
        notes.push_back("gives " + type);
    if (!item.error.empty())
        notes.push_back("may fail with " + item.error);
    if (!notes.empty())
        text += comment(indent, fmt::format("[{}]", fmt::join(notes, "; ")));
    if (item.slot >= 0 && item.result != "void")
        text += comment(indent, result_slot(api, item.result));
    return text;
}

std::vector<std::string> parameters(const Interface& api, const Item& item) {
    std::vector<std::string> list;
    if (item.kind == "method")
        list.push_back(c_type(api, item.owner) + " self");
    for (const auto& argument : item.members)
        list.push_back(fmt::format("{} {}", c_type(api, argument.type), argument.name));
    list.emplace_back("QnCallStatus* call_status");
    return list;
}

std::string function(const Interface& api, const Item& item) {
    auto head = fmt::format("{} qn_client_fn_{}", c_type(api, item.result), item.symbol());
    return "\n" + function_comment(api, item, "") + with_list(head, parameters(api, item), ";");
}

std::string layout(const Item& type) {
    auto fields = [](const std::vector<Member>& members, std::string_view indent) {
        std::string text;
        for (const auto& field : members)
            text += fmt::format("//{}{}: {}. {}\n", indent, field.name, field.type, field.doc);
        return text;
    };
    auto text = fmt::format("\n// {} {}. {}\n{}", type.kind, type.name, type.doc, fields(type.members, "   "));
    for (int number = 1; const auto& variant : type.variants)
        text +=
            fmt::format("//   {} {}. {}\n{}", number++, variant.name, variant.doc, fields(variant.fields, "       "));
    return text;
}

std::string function_table(const Interface& api, const Item& delegate) {
    auto text = fmt::format("\n{}{}typedef struct Qn{}VTable {{\n", comment("", delegate.doc), comment("", table_rules),
                            delegate.name);
    for (const auto& item : api.owned_by(delegate)) {
        auto list = parameters(api, item);
        list.insert(list.end() - 1, c_type(api, item.result) + "* result");
        text += function_comment(api, item, "    ") + with_list(fmt::format("    void (*{})", item.name), list, ";");
    }
    auto registration =
        comment("", fmt::format("Serves every {} of the process: call it before making the first {}. The "
                                "table is not copied, and must stay valid.",
                                delegate.name, served_by(delegate.name)));
    return text + fmt::format(table_end, delegate.name, lower_case(delegate.name), registration);
}

std::string object(const Interface& api, const Item& type) {
    auto text = fmt::format("\n{0}typedef struct Qn{1} Qn{1};\n", comment("", type.doc), type.name);
    text += fmt::format(object_functions, type.name, lower_case(type.name));
    for (const auto& item : api.owned_by(type))
        text += function(api, item);
    return text;
}

std::string checksums(const Interface& api) {
    std::string text = "\n/// Applies X to each checksum function and the value that it must give.\n"
                       "#define QN_CLIENT_CHECKSUMS(X)";
    for (const auto& item : api.items)
        if (!item.result.empty())
            text += fmt::format(" \\\n    X(qn_client_checksum_{}, {})", item.symbol(), item.checksum);
    return text + "\n\n#define QN_CLIENT_DECLARE_CHECKSUM(function, value) uint16_t function(void);\n"
                  "QN_CLIENT_CHECKSUMS(QN_CLIENT_DECLARE_CHECKSUM)\n"
                  "#undef QN_CLIENT_DECLARE_CHECKSUM\n";
}

} // namespace

std::string c_header(const Interface& api) {
    auto text = fmt::format(opening, fmt::arg("doc", api.of_kind("namespace").at(0).doc),
                            fmt::arg("notice", generated_notice), fmt::arg("version", api.contract_version));
    for (const auto* kind : {"enum", "record", "error"})
        for (const auto& type : api.of_kind(kind))
            text += layout(type);
    for (const auto& delegate : api.of_kind("delegate"))
        text += function_table(api, delegate);
    for (const auto& type : api.of_kind("object"))
        text += object(api, type);
    for (const auto& item : api.of_kind("func"))
        text += function(api, item);
    return text + checksums(api) + closing;
}

} // namespace qn::bindgen

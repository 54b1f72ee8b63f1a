// The words in which the interface is described. One line gives an item's names and its doc comment, the types come
// from its C++ declaration, and its exports, blob, checksum and proxy follow. The preprocessor cannot change case, so
// a name is given in each case that a symbol needs, and the compiler checks that they agree.
#pragma once

#include "client/src/ffi/blob.h"
#include "client/src/ffi/proxy.h"

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are names and types

#define QN_EXPORT extern "C" [[QN_EXPORT_ATTRIBUTE]]

/// A struct, with a `Field` for each of its fields.
#define QN_RECORD(Type, TYPE, doc, ...) QN_BLOB(record_##Type, RECORD_##TYPE, describe_record<Type>(doc, {__VA_ARGS__}))

/// An enumeration, with a `Variant` for each of its variants.
#define QN_ENUM(Type, TYPE, doc, ...) QN_BLOB(enum_##Type, ENUM_##TYPE, describe_enum<Type>(doc, {__VA_ARGS__}))

#define QN_ERROR(Type, TYPE, doc, ...) QN_BLOB(error_##Type, ERROR_##TYPE, describe_error(#Type, doc, {__VA_ARGS__}))

#define QN_FUNCTION(name, NAME, arguments, doc) \
    QN_STATIC_CALL(func_##name, FUNC_##NAME, &name, arguments, "func", {}, #name, doc)

/// A class that the app holds by handle.
#define QN_OBJECT(Type, type, TYPE, doc)                                                 \
    QN_EXPORT void* qn_client_fn_clone_##type(void* self, CallStatus* status) noexcept { \
        return guarded(status, [&] { return Handle<Type>::clone(self); });               \
    }                                                                                    \
    QN_EXPORT void qn_client_fn_free_##type(void* self, CallStatus* status) noexcept {   \
        guarded(status, [&] { Handle<Type>(self).check(); });                            \
    }                                                                                    \
    QN_BLOB(object_##Type, OBJECT_##TYPE, describe({"object", {}, #Type, doc}))

/// `function` gives the new object as a `std::shared_ptr`.
#define QN_CONSTRUCTOR(Type, type, TYPE, function, arguments, doc)                                                 \
    QN_STATIC_CALL(constructor_##type##_new, CONSTRUCTOR_##TYPE##_NEW, &function, arguments, "constructor", #Type, \
                   "new", doc)

#define QN_METHOD(Type, type, TYPE, name, NAME, arguments, doc)                                                    \
    QN_ENTRY(method_##type##_##name, &Type::name, arguments, void* self) {                                         \
        Handle<Type> object(self);                                                                                 \
        auto operation = [&](auto&&... values) { return object->name(std::move(values)...); };                     \
        return call(SignatureOf<&Type::name>(), operation, QN_NAMES(arguments), call_status QN_VALUES(arguments)); \
    }                                                                                                              \
    QN_CALLABLE(method_##type##_##name, METHOD_##TYPE##_##NAME, &Type::name, arguments, "method", #Type, #name, doc)

/// An abstract class with `slots` operations, which the app implements through a function table.
#define QN_DELEGATE(Type, type, TYPE, slots, doc)                                                   \
    template <>                                                                                     \
    constexpr std::size_t slot_count<Type> = slots;                                                 \
    QN_EXPORT void qn_client_fn_init_callback_vtable_##type(const TableEntry* table) noexcept {     \
        registered_table<Type> = table;                                                             \
    }                                                                                               \
    QN_EXPORT std::uint64_t qn_client_fn_clone_##type(std::uint64_t, CallStatus* status) noexcept { \
        return refuse(Signature<std::uint64_t>(), status);                                          \
    }                                                                                               \
    QN_EXPORT void qn_client_fn_free_##type(std::uint64_t, CallStatus* status) noexcept {           \
        refuse(Signature<void>(), status);                                                          \
    }                                                                                               \
    QN_BLOB(delegate_##Type, DELEGATE_##TYPE, describe({"delegate", {}, #Type, doc}))

/// One operation of a delegate. Its export is for a delegate made by the library, and there is none.
#define QN_CALLBACK(Type, type, TYPE, slot, name, NAME, arguments, doc)                                              \
    template <>                                                                                                      \
    class Proxy<Type, slot + 1> : public Proxy<Type, slot> {                                                         \
    public:                                                                                                          \
        using Proxy<Type, slot>::Proxy;                                                                              \
        SignatureOf<&Type::name>::Result name(QN_EACH(QN_PARAMETER, &Type::name, arguments)) final {                 \
            return call_app(SignatureOf<&Type::name>(), slot QN_VALUES(arguments));                                  \
        }                                                                                                            \
    };                                                                                                               \
    QN_ENTRY(method_##type##_##name, &Type::name, arguments, std::uint64_t) {                                        \
        return refuse(SignatureOf<&Type::name>(), call_status QN_VALUES(arguments));                                 \
    }                                                                                                                \
    QN_CALLABLE(method_##type##_##name, METHOD_##TYPE##_##NAME, &Type::name, arguments, "method", #Type, #name, doc, \
                slot)

// What the words above are made of.

// AddressSanitizer's padding would count towards the size of the symbol.
#define QN_BLOB(symbol, SYMBOL, ...)                                                     \
    QN_EXPORT [[clang::no_sanitize("address")]] constexpr auto QN_CLIENT_META_##SYMBOL = \
        blob([] { return __VA_ARGS__; });                                                \
    static_assert(same_but_for_case(#symbol, #SYMBOL))

/// The blob and the checksum. The `Item` comes last.
#define QN_CALLABLE(symbol, SYMBOL, function, arguments, ...)                                            \
    QN_BLOB(symbol, SYMBOL, describe_call({__VA_ARGS__}, SignatureOf<function>(), QN_NAMES(arguments))); \
    QN_EXPORT std::uint16_t qn_client_checksum_##symbol() noexcept {                                     \
        return checksum(QN_CLIENT_META_##SYMBOL);                                                        \
    }

/// The head of an exported function. The parameter for its handle, if any, comes last.
#define QN_ENTRY(symbol, function, arguments, ...)                                                        \
    QN_EXPORT Raw<SignatureOf<function>::Result> qn_client_fn_##symbol(__VA_OPT__(__VA_ARGS__, ) QN_EACH( \
        QN_RAW_PARAMETER, function, arguments) QN_COMMA_IF arguments CallStatus* call_status) noexcept

#define QN_STATIC_CALL(symbol, SYMBOL, function, arguments, ...)                                               \
    QN_ENTRY(symbol, function, arguments) {                                                                    \
        return call(SignatureOf<function>(), function, QN_NAMES(arguments), call_status QN_VALUES(arguments)); \
    }                                                                                                          \
    QN_CALLABLE(symbol, SYMBOL, function, arguments, __VA_ARGS__)

#define QN_PARAMETER(function, index, name) SignatureOf<function>::Argument<index> name
#define QN_RAW_PARAMETER(function, index, name) Raw<SignatureOf<function>::Argument<index>> name
#define QN_NAME(function, index, name) #name
#define QN_NAMES(arguments) {QN_EACH(QN_NAME, , arguments)}
#define QN_VALUES(arguments) QN_COMMA_IF arguments QN_UNWRAP arguments
#define QN_COMMA_IF(...) __VA_OPT__(, )
#define QN_UNWRAP(...) __VA_ARGS__

/// `each(function, index, name)` for every name in the parentheses of `arguments`, with commas between.
#define QN_EACH(each, function, arguments) QN_EACH_OF(each, function, QN_UNWRAP arguments)
#define QN_EACH_OF(each, f, ...) __VA_OPT__(QN_EACH_0(each, f, __VA_ARGS__))
#define QN_EACH_0(each, f, name, ...) each(f, 0, name) __VA_OPT__(, QN_EACH_1(each, f, __VA_ARGS__))
#define QN_EACH_1(each, f, name, ...) each(f, 1, name) __VA_OPT__(, QN_EACH_2(each, f, __VA_ARGS__))
#define QN_EACH_2(each, f, name, ...) each(f, 2, name) __VA_OPT__(, QN_EACH_3(each, f, __VA_ARGS__))
#define QN_EACH_3(each, f, name, ...) each(f, 3, name) __VA_OPT__(, QN_EACH_4(each, f, __VA_ARGS__))
#define QN_EACH_4(each, f, name) each(f, 4, name)

// NOLINTEND(bugprone-macro-parentheses)

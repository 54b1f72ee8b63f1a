// The frame around every exported call: it lifts the arguments, runs the operation, lowers the result, and reports
// through the status whatever went wrong. Runs on the app's thread and takes no lock.
#pragma once

#include <initializer_list>
#include <tuple>

#include "client/src/ffi/crossing.h"

namespace qn::ffi {

enum class CallCode : std::int8_t { Success, DeclaredError, UnexpectedFailure };

/// Written only when a call fails.
struct CallStatus {
    CallCode code;
    ByteBuffer error_buf;
};

template <class Return, class... Arguments>
struct Signature {
    using Result = Return;

    template <std::size_t index>
    using Argument = std::tuple_element_t<index, std::tuple<Arguments...>>;
};

template <class R, class... A>
Signature<R, std::remove_cvref_t<A>...> signature_of(R (*)(A...));
template <class R, class Object, class... A>
Signature<R, std::remove_cvref_t<A>...> signature_of(R (Object::*)(A...));
template <class R, class Object, class... A>
Signature<R, std::remove_cvref_t<A>...> signature_of(R (Object::*)(A...) const);

/// What a function or a method takes and gives, apart from its object.
template <auto function>
using SignatureOf = decltype(signature_of(function));

using ArgumentNames = std::initializer_list<const char*>;

void report_error(CallStatus* status, const CoreError& error);
void report_current_exception(CallStatus* status) noexcept;
[[noreturn]] void throw_bad_argument(const char* name, const Error& error);

/// The result of `body`, or zeros when it throws.
template <class Body, class R = std::invoke_result_t<Body>>
R guarded(CallStatus* status, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        report_current_exception(status);
        return R();
    }
}

template <class T>
T lift_argument(const char* name, Held<T> held) {
    auto value = Crossing<T>::lift(std::move(held));
    if (!value)
        throw_bad_argument(name, value.error());
    return *std::move(value);
}

template <class Run, class R = std::invoke_result_t<Run>>
Raw<R> lower_result(CallStatus* status, Run run) {
    if constexpr (std::is_void_v<R>) {
        run();
    } else if constexpr (is_a<R, std::expected>) {
        auto result = run();
        if (result)
            return lower_result(status, [&] { return *std::move(result); });
        report_error(status, result.error());
        return Raw<R>();
    } else {
        return Crossing<R>::lower(run()).release();
    }
}

template <class R, class... A>
Raw<R> call(Signature<R, A...>, auto operation, ArgumentNames names, CallStatus* status, Raw<A>... raw) noexcept {
    auto run = [&](Held<A>... held) -> Raw<R> {
        [[maybe_unused]] const auto* name = names.begin();
        // Braces lift in declared order, so the first bad argument is the one reported.
        std::tuple<A...> arguments{lift_argument<A>(*name++, std::move(held))...};
        return lower_result(status, [&] { return std::apply(operation, std::move(arguments)); });
    };
    return guarded(status, [&] { return run(Held<A>(raw)...); });
}

/// For exports that no handle is valid for: releases what they were given, and fails.
template <class R, class... A>
Raw<R> refuse(Signature<R, A...>, CallStatus* status, Raw<A>... raw) noexcept {
    ((void)Held<A>(raw), ...);
    return guarded(status, []() -> Raw<R> { throw std::invalid_argument("the library never made this handle"); });
}

} // namespace qn::ffi

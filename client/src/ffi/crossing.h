// How a value of each type crosses the C interface as an argument or a result. `Raw` is its C type. `Held` owns a raw
// value and is made without failing, so that a call first takes over all that it was given and only then looks at it.
#pragma once

#include "client/src/core_error.h"
#include "client/src/ffi/buffer.h"
#include "client/src/ffi/handle.h"
#include "client/src/ffi/values.h"
#include "proto/src/wiping.h"

namespace qn::ffi {

template <class T>
struct Crossing {
    using Raw = ByteBuffer;
    using Held = Buffer;

    static Result<T> lift(Held buffer) { return lift_value<T>(buffer.bytes()); }

    // Measured first, so that a frame is allocated once and copied once.
    static Held lower(const T& value) {
        std::size_t size = 0;
        lower_value(value, [&](ByteView piece) { size += piece.size(); });
        auto buffer = Buffer::with_capacity(size);
        lower_value(value, [&](ByteView piece) { buffer.append(piece); });
        return buffer;
    }
};

template <class T>
using Raw = Crossing<T>::Raw;

template <class T>
using Held = Crossing<T>::Held;

/// A text on its own has no length in front, and is taken to be valid.
template <>
struct Crossing<std::string> {
    using Raw = ByteBuffer;
    using Held = Buffer;

    static Result<std::string> lift(Held buffer) { return std::string(text_of(buffer.bytes())); }
    static Held lower(std::string_view text) { return Buffer::copy_of(bytes_of(text)); }
};

/// Key material: the app's buffer is wiped before it is freed, and the lifted copy when it is dropped.
template <>
struct Crossing<SecretBytes> {
    using Raw = ByteBuffer;
    using Held = WipedBuffer;

    static Result<SecretBytes> lift(Held buffer) { return lift_value<SecretBytes>(buffer.bytes()); }
};

template <Number T>
struct Crossing<T> {
    using Raw = T;

    struct Held {
        T number;
        T release() const { return number; }
    };

    static Result<T> lift(Held held) { return held.number; }
    static Held lower(T number) { return {number}; }
};

template <>
struct Crossing<bool> : Crossing<std::int8_t> {
    static Result<bool> lift(Held held) { return lift_bool(held.number); }
};

/// An object on its way in.
template <class T>
struct Crossing<Handle<T>> {
    using Raw = void*;
    using Held = Handle<T>;

    static Result<Held> lift(Held handle) {
        handle.check();
        return handle;
    }
};

/// A new object on its way out.
template <class T>
struct Crossing<std::shared_ptr<T>> {
    using Raw = void*;

    static Handle<T> lower(std::shared_ptr<T> object) { return Handle<T>(std::move(object)); }
};

template <class Delegate>
struct Crossing<DelegateHandle<Delegate>> {
    using Raw = std::uint64_t;
    using Held = DelegateHandle<Delegate>;

    static Result<Held> lift(Held handle) { return handle; }
};

/// The error leaves through the call's status.
template <class T>
struct Crossing<CoreResult<T>> {
    using Raw = Crossing<T>::Raw;
};

template <>
struct Crossing<void> {
    using Raw = void;
};

} // namespace qn::ffi

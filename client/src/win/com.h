// Counted references to COM objects, and the error of a failed Windows call.
// Usable from any thread.
#pragma once

#include <cstddef>
#include <functional>

#include <windows.h>

#include <objbase.h>

#include "base/src/error.h"

namespace qn::win {

class WindowsError {
public:
    /// Takes the calling thread's COM error information, so make it right after the call that failed.
    explicit WindowsError(HRESULT code);

    HRESULT code() const { return code_; }

    /// The description, then the code: "Access is denied. (0x80070005)".
    const std::string& text() const { return text_; }

private:
    HRESULT code_;
    std::string text_;
};

inline std::string_view format_as(const WindowsError& error) {
    return error.text();
}

template <class T = void>
using WinResult = Result<T, WindowsError>;

inline std::unexpected<WindowsError> failure(HRESULT code) {
    return std::unexpected(WindowsError(code));
}

/// For a call that reports through `GetLastError`.
std::unexpected<WindowsError> last_failure();

inline WinResult<> check(HRESULT code) {
    if (FAILED(code))
        return failure(code);
    return {};
}

/// Leaves the enclosing function when the HRESULT is a failure.
#define QN_CHECK(...) QN_TRY(::qn::win::check(__VA_ARGS__))

/// Owns one reference to a COM object, or none.
template <class T>
class Com {
public:
    Com() = default;
    Com(std::nullptr_t) {} // NOLINT(google-explicit-constructor): as with any pointer
    Com(const Com& other) : Com(share(other.object_)) {}
    Com(Com&& other) noexcept : object_(other.detach()) {}

    Com& operator=(Com other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    ~Com() {
        if (object_)
            object_->Release();
    }

    /// Takes over the caller's reference.
    static Com adopt(T* object) {
        Com owner;
        owner.object_ = object;
        return owner;
    }

    /// Adds a reference of its own.
    static Com share(T* object) {
        if (object)
            object->AddRef();
        return adopt(object);
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    /// Hands the reference to the caller.
    [[nodiscard]] T* detach() { return std::exchange(object_, nullptr); }

    /// Releases the object, and gives the place where a call can put another.
    T** put() {
        *this = nullptr;
        return &object_;
    }

    /// Another interface of the object; empty when it has none.
    template <class Other>
    Com<Other> try_query() const {
        Com<Other> other;
        object_->QueryInterface(__uuidof(Other), reinterpret_cast<void**>(other.put()));
        return other;
    }

    /// Another interface that the object must have.
    template <class Other>
    WinResult<Com<Other>> query() const;

private:
    T* object_ = nullptr;
};

/// The object that a function or method hands back through its last parameter, or through a last pair of interface
/// id and pointer. Success without an object is the error `E_POINTER`.
///     obtain<IMFMediaBuffer>(MFCreateMemoryBuffer, size)
///     obtain<ID3D11Texture2D>(&IDXGISwapChain1::GetBuffer, swap_chain, 0)
template <class T, class Call, class... Arguments>
WinResult<Com<T>> obtain(Call call, const Arguments&... arguments) {
    Com<T> object;
    if constexpr (std::is_invocable_v<Call, const Arguments&..., T**>)
        QN_CHECK(std::invoke(call, arguments..., object.put()));
    else
        QN_CHECK(std::invoke(call, arguments..., __uuidof(T), reinterpret_cast<void**>(object.put())));
    if (!object)
        return failure(E_POINTER);
    return object;
}

template <class T>
template <class Other>
WinResult<Com<Other>> Com<T>::query() const {
    return obtain<Other>([this](REFIID id, void** other) { return object_->QueryInterface(id, other); });
}

/// For the rest of the thread's life. A thread that already has an apartment keeps it.
inline void join_multithreaded_apartment() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

} // namespace qn::win

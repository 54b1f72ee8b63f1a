// Replaces one method of a real COM class, or one function of a system library, while the patch lives.
// Make and end a patch while no other thread makes that call.
#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

#include <windows.h>

namespace qn::testkit {

template <class Function>
Function swap_protected(Function* slot, Function function) {
    DWORD protection = 0;
    VirtualProtect(slot, sizeof function, PAGE_EXECUTE_READWRITE, &protection);
    function = std::exchange(*slot, function);
    VirtualProtect(slot, sizeof function, protection, &protection);
    return function;
}

/// `Patch<&IDXGISwapChain::Present> patch(swap_chain, [](auto*, UINT, UINT) { return E_FAIL; });`
/// It holds for every object of that class in the process. Patches of the same method nest: the newest answers.
template <auto method, class = decltype(method)>
class Patch;

template <auto method, class Interface, class Value, class... Arguments>
class Patch<method, Value (Interface::*)(Arguments...)> {
public:
    using Handler = std::function<Value(Interface*, Arguments...)>;

    Patch(Interface* object, Handler handler)
        : handler_(std::move(handler)),
          slot_(slot_of(object)),
          outer_(std::exchange(newest_, this)),
          replaced_(swap_protected(slot_, &answer)) {}

    Patch(const Patch&) = delete;

    ~Patch() {
        swap_protected(slot_, replaced_);
        newest_ = outer_;
    }

    /// What the class itself does, for a handler that only watches or adjusts a call.
    static Value original(Interface* object, Arguments... arguments) {
        auto* oldest = newest_;
        while (oldest->outer_)
            oldest = oldest->outer_;
        return oldest->replaced_(object, arguments...);
    }

private:
    using Function = Value (*)(Interface*, Arguments...);

    static Value answer(Interface* object, Arguments... arguments) { return newest_->handler_(object, arguments...); }

    // In the Itanium ABI, which mingw-w64 follows, a pointer to a virtual method starts with its table offset plus 1.
    static Function* slot_of(Interface* object) {
        struct MethodPointer {
            std::size_t offset_plus_one, adjustment;
        };
        return *reinterpret_cast<Function**>(object) +
               std::bit_cast<MethodPointer>(method).offset_plus_one / sizeof(Function);
    }

    static inline Patch* newest_ = nullptr;

    Handler handler_;
    Function* slot_;
    Patch* outer_;
    Function replaced_;
};

/// `ImportPatch<&__imp_GetCursorInfo> patch([](CURSORINFO*) { return FALSE; });`
/// It holds for the calls of this program, which go through that entry of its import table.
template <auto entry, class = std::remove_pointer_t<decltype(entry)>>
class ImportPatch;

template <auto entry, class Value, class... Arguments>
class ImportPatch<entry, Value (*)(Arguments...)> {
public:
    explicit ImportPatch(std::function<Value(Arguments...)> handler) {
        handler_ = std::move(handler);
        original = swap_protected(entry, +[](Arguments... arguments) { return handler_(arguments...); });
    }

    ImportPatch(const ImportPatch&) = delete;
    ~ImportPatch() { swap_protected(entry, original); }

    static inline Value (*original)(Arguments...) = nullptr;

private:
    static inline std::function<Value(Arguments...)> handler_;
};

/// Sends every call of a function that a system library exports to `replacement`, from every module of the process,
/// for the rest of its life: for what Wine declares and leaves unimplemented.
inline void redirect_export(const wchar_t* library, const char* name, auto* replacement) {
    auto* entry = reinterpret_cast<std::uint8_t*>(GetProcAddress(LoadLibraryW(library), name));
    if (!entry)
        throw std::runtime_error("no such function to redirect");
    // mov rax, replacement; jmp rax
    std::array<std::uint8_t, 12> jump{0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0};
    auto address = reinterpret_cast<std::uintptr_t>(replacement);
    std::memcpy(&jump[2], &address, sizeof address);
    DWORD protection = 0;
    VirtualProtect(entry, jump.size(), PAGE_EXECUTE_READWRITE, &protection);
    std::memcpy(entry, jump.data(), jump.size());
    VirtualProtect(entry, jump.size(), protection, &protection);
    FlushInstructionCache(GetCurrentProcess(), entry, jump.size());
}

} // namespace qn::testkit

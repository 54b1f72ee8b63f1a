// Replaces one method of a real COM class, for every object of that class in the process, while the patch lives.
// Make and end a patch while no other thread calls that method.
#pragma once

#include <bit>
#include <functional>
#include <utility>

#include <windows.h>

namespace qn::testkit {

/// `Patch<&IDXGISwapChain::Present> patch(swap_chain, [](auto*, UINT, UINT) { return E_FAIL; });`
/// Patches of the same method nest: the newest answers.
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
          replaced_(swap_slot(&answer)) {}

    Patch(const Patch&) = delete;

    ~Patch() {
        swap_slot(replaced_);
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

    Function swap_slot(Function function) {
        DWORD protection = 0;
        VirtualProtect(slot_, sizeof function, PAGE_EXECUTE_READWRITE, &protection);
        function = std::exchange(*slot_, function);
        VirtualProtect(slot_, sizeof function, protection, &protection);
        return function;
    }

    static inline Patch* newest_ = nullptr;

    Handler handler_;
    Function* slot_;
    Patch* outer_;
    Function replaced_;
};

} // namespace qn::testkit

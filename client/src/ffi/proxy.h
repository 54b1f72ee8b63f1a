// The library's delegates: each operation is one call through the app's function table, on the calling thread and
// under no lock. A failure on the app's side is thrown, and so ends the task, thread or exported call that asked.
#pragma once

#include "client/src/ffi/call.h"

namespace qn::ffi {

TableEntry table_entry(const TableEntry* table, std::size_t slot, std::string_view delegate);

/// Takes over the status' buffer.
void throw_if_failed(CallStatus status);
[[noreturn]] void throw_callback_failure(std::string_view reason);

/// A `Delegate` whose first `slots` operations are implemented. `QN_CALLBACK` adds one at a time.
template <class Delegate, std::size_t slots = slot_count<Delegate>>
class Proxy;

template <class Delegate>
class Proxy<Delegate, 0> : public Delegate {
public:
    explicit Proxy(DelegateHandle<Delegate> handle) : handle_(std::move(handle)) {}

protected:
    template <class R, class... A>
    R call_app(Signature<R, A...>, std::size_t slot, const A&... arguments) const {
        using Answer = std::conditional_t<std::is_void_v<R>, std::uint8_t, R>;
        using Function = void (*)(std::uint64_t, Raw<A>..., Raw<Answer>*, CallStatus*);
        auto entry = table_entry(registered_table<Delegate>, slot, name_of<Delegate>());

        Raw<Answer> raw{};
        CallStatus status{};
        // Nothing is handed over until every argument has been lowered.
        [&](Held<A>... held) {
            enter_app([&] { reinterpret_cast<Function>(entry)(handle_.number(), held.release()..., &raw, &status); });
        }(Crossing<A>::lower(arguments)...);

        Held<Answer> answer(raw);
        throw_if_failed(status);
        if constexpr (!std::is_void_v<R>) {
            auto result = Crossing<R>::lift(std::move(answer));
            if (!result)
                throw_callback_failure(result.error().text());
            return *std::move(result);
        }
    }

private:
    DelegateHandle<Delegate> handle_;
};

} // namespace qn::ffi

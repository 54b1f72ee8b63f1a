#include "client/src/ffi/proxy.h"

namespace qn::ffi {

TableEntry table_entry(const TableEntry* table, std::size_t slot, std::string_view delegate) {
    if (!table)
        throw std::logic_error(fmt::format("the function table of {} has not been set", delegate));
    if (!table[slot])
        throw std::logic_error(fmt::format("entry {} in the function table of {} has not been set", slot, delegate));
    return table[slot];
}

void throw_if_failed(CallStatus status) {
    Buffer message(status.error_buf);
    if (status.code == CallCode::DeclaredError)
        throw std::runtime_error("Callback interface method returned unexpected error");
    if (status.code != CallCode::Success)
        throw_callback_failure(text_of(message.bytes()));
}

void throw_callback_failure(std::string_view reason) {
    throw std::runtime_error(fmt::format("Callback interface failure: {}", reason));
}

} // namespace qn::ffi

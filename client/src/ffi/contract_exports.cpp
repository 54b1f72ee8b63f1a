// What the bindings need whatever the interface holds: buffers, the contract's version, and asynchronous calls.
#include "client/src/ffi/describe.h"

namespace qn::ffi {

QN_BLOB(namespace_qn_client, NAMESPACE_QN_CLIENT,
        describe({"namespace", {}, "qn_client", "The core of QuillNest: hosts and viewers of a remote desktop."}));

QN_EXPORT std::uint32_t qn_client_contract_version() noexcept {
    return 29;
}

QN_EXPORT ByteBuffer qn_client_buffer_alloc(std::uint64_t size, CallStatus* status) noexcept {
    return guarded(status, [&] { return Buffer::zeroed(size).release(); });
}

QN_EXPORT ByteBuffer qn_client_buffer_from_bytes(BorrowedBytes bytes, CallStatus* status) noexcept {
    return guarded(status, [&] { return Buffer::copy_of(view_of(bytes)).release(); });
}

QN_EXPORT void qn_client_buffer_free(ByteBuffer buffer, CallStatus* status) noexcept {
    guarded(status, [&] { Buffer(buffer).check(); });
}

QN_EXPORT ByteBuffer qn_client_buffer_reserve(ByteBuffer buffer, std::uint64_t additional,
                                              CallStatus* status) noexcept {
    return guarded(status, [&] {
        Buffer grown(buffer);
        grown.reserve(additional);
        return grown.release();
    });
}

// No call of this interface is asynchronous, so the app never has a future to pass.
#define QN_FUTURE(name, Type)                                                                          \
    QN_EXPORT void qn_client_future_poll_##name(std::uint64_t, void (*)(std::uint64_t, std::int8_t),   \
                                                std::uint64_t) noexcept {}                             \
    QN_EXPORT void qn_client_future_cancel_##name(std::uint64_t) noexcept {}                           \
    QN_EXPORT void qn_client_future_free_##name(std::uint64_t) noexcept {}                             \
    QN_EXPORT Raw<Type> qn_client_future_complete_##name(std::uint64_t, CallStatus* status) noexcept { \
        return refuse(Signature<Type>(), status);                                                      \
    }

QN_FUTURE(u8, std::uint8_t)
QN_FUTURE(i8, std::int8_t)
QN_FUTURE(u16, std::uint16_t)
QN_FUTURE(i16, std::int16_t)
QN_FUTURE(u32, std::uint32_t)
QN_FUTURE(i32, std::int32_t)
QN_FUTURE(u64, std::uint64_t)
QN_FUTURE(i64, std::int64_t)
QN_FUTURE(f32, float)
QN_FUTURE(f64, double)
QN_FUTURE(pointer, std::shared_ptr<void>)
QN_FUTURE(buffer, Bytes)
QN_FUTURE(void, void)

} // namespace qn::ffi

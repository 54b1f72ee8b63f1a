/*
 * Builds and reads frames whose length is known only at the end: room for it comes first, the
 * message is encoded behind it, and the number is filled in once the size is final. A failure
 * while building is passed on in place of the frame, so write_finished returns it and puts nothing
 * on the stream.
 */
#include "proto/src/framing.h"

#include <algorithm>
#include <cstring>

namespace qn::proto::framing {

namespace {

Result<> check_length(std::size_t length, std::size_t most = MAX_FRAME_LEN) {
    if (length > most)
        return fail("message too large: {} bytes", length);
    return {};
}

} // namespace

namespace detail {

Bytes empty_frame() {
    constexpr std::size_t small_frame_bytes = 128;
    Bytes frame;
    frame.reserve(small_frame_bytes);
    frame.resize(length_bytes);
    return frame;
}

Result<Bytes> finish_frame(Bytes frame, SessionCipher* cipher) {
    if (cipher)
        QN_TRY(cipher->seal(frame, length_bytes));
    // The size is taken after sealing, so a tag counts towards both the limit and the length. A
    // plain body of 10 bytes makes a frame of 14 bytes with the length 10.
    QN_TRY(check_length(frame.size() - length_bytes));
    auto length = static_cast<std::uint32_t>(frame.size() - length_bytes);
    std::memcpy(frame.data(), &length, length_bytes);
    return frame;
}

Task<Result<>> write_finished(quic::SendStream& send, Result<Bytes> frame) {
    if (!frame)
        co_return std::unexpected(std::move(frame).error());
    co_return co_await write_frame(send, *std::move(frame));
}

Task<Result<std::optional<Bytes>>> read_body(quic::RecvStream& recv, std::size_t most) {
    Bytes header;
    if (!QN_CO_TRY(context("read message length", co_await recv.fill(header, length_bytes))))
        co_return std::nullopt;
    std::uint32_t length = 0;
    std::memcpy(&length, header.data(), length_bytes);
    // A caller can lower the limit through `most` but not raise it.
    QN_CO_TRY(check_length(length, std::min(most, MAX_FRAME_LEN)));

    // Anyone can send a length, so memory is touched only as the body arrives. Windows charges even for a reserve.
    constexpr std::uint32_t most_reserved_bytes = 1 << 20;
    Bytes body;
    body.reserve(std::min(length, most_reserved_bytes));
    if (!QN_CO_TRY(context("read message body", co_await recv.fill(body, length))))
        co_return fail("read message body: stream finished early ({} bytes read)", body.size());
    co_return body;
}

} // namespace detail

Task<Result<>> write_frame(quic::SendStream& send, Bytes frame) {
    co_return context("write message", co_await send.write_all(std::move(frame)));
}

} // namespace qn::proto::framing

// One message per frame on a stream: a 32-bit little-endian length, then the encoded message, plain or sealed.
// Runs in the task that owns that half of the stream. After an error the stream is of no further use.
#pragma once

#include "proto/src/e2e.h"
#include "proto/src/encoding.h"
#include "quic/src/stream.h"

namespace qn::proto::framing {

constexpr std::size_t MAX_FRAME_LEN = 16 << 20;

namespace detail {

constexpr std::size_t length_bytes = 4;

Bytes empty_frame();
Result<Bytes> finish_frame(Bytes frame, SessionCipher* cipher);
Task<Result<>> write_finished(quic::SendStream& send, Result<Bytes> frame);
Task<Result<std::optional<Bytes>>> read_body(quic::RecvStream& recv, std::size_t most = MAX_FRAME_LEN);

} // namespace detail

/// Whether `message`, plain or sealed, is within the limit of a frame. Exact: a message that fits is never refused.
template <class Message>
bool fits_plain(const Message& message) {
    return encoded_size(message) <= MAX_FRAME_LEN;
}

template <class Message>
bool fits_sealed(const Message& message) {
    return encoded_size(message) + SessionCipher::tag_size <= MAX_FRAME_LEN;
}

/// The whole frame of `message`, sealed. A failure is the sender's own, and then the cipher is of no further use.
template <class Message>
Result<Bytes> sealed_frame(SessionCipher& cipher, const Message& message) {
    return detail::finish_frame(encode(message, detail::empty_frame()), &cipher);
}

Task<Result<>> write_frame(quic::SendStream& send, Bytes frame);

template <class Message>
Task<Result<>> write_msg(quic::SendStream& send, const Message& message) {
    return detail::write_finished(send, detail::finish_frame(encode(message, detail::empty_frame()), nullptr));
}

template <class Message>
Task<Result<>> write_sealed(quic::SendStream& send, SessionCipher& cipher, const Message& message) {
    return detail::write_finished(send, sealed_frame(cipher, message));
}

/// Nothing at the end of the stream. A longer body than `most` is refused before it is read.
template <class Message>
Task<Result<std::optional<Message>>> read_msg(quic::RecvStream& recv, std::size_t most = MAX_FRAME_LEN) {
    auto body = QN_CO_TRY(co_await detail::read_body(recv, most));
    if (!body)
        co_return std::nullopt;
    co_return context("decode message", decode<Message>(*body));
}

/// A frame that came from the peer. Without a message it is one that this version does not know.
template <class Message>
struct Authentic {
    std::optional<Message> message;
};

/// Nothing at the end of the stream.
template <class Message>
Task<Result<std::optional<Authentic<Message>>>> read_sealed(quic::RecvStream& recv, SessionCipher& cipher) {
    auto body = QN_CO_TRY(co_await detail::read_body(recv));
    if (!body)
        co_return std::nullopt;
    QN_CO_TRY(cipher.open(*body));
    if (auto message = decode<Message>(*body))
        co_return Authentic<Message>{*std::move(message)};
    co_return Authentic<Message>{};
}

} // namespace qn::proto::framing

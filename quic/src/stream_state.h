// The buffers of one stream, shared by its connection and its two handles.
// The receiving half has a lock of its own, so that a reader does not wait while packets are decrypted.
#pragma once

#include <deque>
#include <optional>

#include <ngtcp2/ngtcp2.h>

#include "base/src/bytes.h"
#include "base/src/error.h"
#include "base/src/locked.h"
#include "base/src/task.h"

namespace qn::quic {

/// Keeps the writer's own buffers until the peer has acknowledged them, since ngtcp2 resends from them.
class Outbound {
public:
    void push(Bytes data);

    /// Points `parts` at up to `limit` unsent bytes, and gives those that it filled.
    std::span<ngtcp2_vec> peek(std::span<ngtcp2_vec> parts, std::uint64_t limit);
    void on_sent(std::size_t bytes);
    void on_acknowledged(std::uint64_t bytes);

    std::uint64_t unsent() const { return error ? 0 : unsent_; }
    std::uint64_t unacknowledged() const { return error ? 0 : unacknowledged_; }
    bool has_something_to_send() const { return !error && (unsent_ > 0 || (finished && !end_sent)); }

    void stop(const Error& reason);

    bool finished = false, end_sent = false;
    bool blocked = false; ///< by the peer's flow control, during the current burst
    std::optional<Error> error;
    WakeList writer;

private:
    std::deque<Bytes> buffers_;
    std::size_t next_buffer_ = 0, next_offset_ = 0;
    std::uint64_t front_acknowledged_ = 0;
    std::uint64_t unsent_ = 0, unacknowledged_ = 0;
};

class Inbound {
public:
    void push(ByteView data, bool end);

    /// The reader still gets what has arrived, and an end that has arrived, before it gets this error.
    void stop(const Error& reason);

    /// Drops what is unread, and gives its size.
    std::size_t discard();

    bool ready(const Waker& waker) { return reader_.ready_or_wait(!blocks_.empty() || ended_ || error_, waker); }

    /// Once ready: moves up to `most` bytes to the end of `out`. Gives 0 at the end of the stream.
    Result<std::size_t> take(Bytes& out, std::size_t most);

private:
    std::deque<Bytes> blocks_;
    std::size_t front_taken_ = 0;
    bool ended_ = false;
    std::optional<Error> error_;
    WakeList reader_;
};

struct StreamState {
    std::int64_t id = 0;
    Outbound outbound; ///< under the endpoint's lock
    Locked<Inbound> inbound;
    std::uint64_t window_shortfall = 0; ///< under the endpoint's lock: what its receive window lacks until trusted
};

} // namespace qn::quic

/*
 * Connects the stream handles to the buffers in `StreamState` and to the connection that moves
 * them. Writers work under the connection's mutex and call `transmit` after a change, so that it
 * goes out at once. Readers take only the lock of `inbound`, and the mutex just now and then, to
 * return flow control credit. The waits take their locks anew on each try and hold none while
 * suspended.
 */
#include "quic/src/stream.h"

#include "base/src/wait.h"
#include "quic/src/connection_state.h"

namespace qn::quic {

namespace {
// Returning credit takes the endpoint's lock, so it is done in steps, small against any window.
constexpr std::size_t credit_step_bytes = 256 << 10;
} // namespace

Backlog BacklogGauge::read() const {
    // Declared before the lock, so that the mutex is released before what may be the last
    // reference to the connection is dropped.
    auto connection = connection_.lock();
    auto stream = stream_.lock();
    if (!connection || !stream)
        return {};
    std::lock_guard lock(connection->mutex());
    return {stream->outbound.unsent(), connection->delivery_rate()};
}

SendStream::~SendStream() {
    // Empty after a move, which leaves nothing to finish.
    if (!stream_)
        return;
    std::lock_guard lock(connection_->mutex());
    stream_->outbound.finished = true;
    connection_->transmit();
}

Task<Result<>> SendStream::write_all(Bytes data) {
    Result<> outcome;
    co_await until([&](const Waker& waker) {
        std::lock_guard lock(connection_->mutex());
        auto& outbound = stream_->outbound;
        if (!outbound.writer.ready_or_wait(connection_->takes_write(*stream_), waker))
            return false;
        if (outbound.error) {
            outcome = fail(*outbound.error);
        } else {
            // Moved only in the pass that ends the wait, so earlier passes leave `data` whole.
            outbound.push(std::move(data));
            connection_->transmit();
        }
        return true;
    });
    co_return outcome;
}

Task<> SendStream::finish() {
    co_await until([&](const Waker& waker) {
        std::lock_guard lock(connection_->mutex());
        auto& outbound = stream_->outbound;
        // The wait may run this several times; only the first pass marks the end and transmits. An
        // error makes both conditions below true, so a stopped stream does not wait for
        // acknowledgements.
        if (!std::exchange(outbound.finished, true))
            connection_->transmit();
        return outbound.writer.ready_or_wait(!outbound.has_something_to_send() && outbound.unacknowledged() == 0,
                                             waker);
    });
}

RecvStream::~RecvStream() {
    if (!stream_)
        return;
    std::lock_guard lock(connection_->mutex());
    connection_->stop_reading(*stream_);
    // Bytes that were never read count as consumed too: with 100 KiB read but not yet returned and
    // 40 KiB unread, 140 KiB go back. The mutex is taken before the lock of `inbound`, an order
    // that other code must keep.
    auto unread = stream_->inbound.lock()->discard();
    connection_->return_credit(*stream_, unreturned_credit_ + unread);
}

Task<Result<std::size_t>> RecvStream::read(Bytes& out, std::size_t most) {
    Result<std::size_t> taken;
    co_await until([&](const Waker& waker) {
        auto inbound = stream_->inbound.lock();
        if (!inbound->ready(waker))
            return false;
        taken = inbound->take(out, most);
        return true;
    });
    unreturned_credit_ += taken.value_or(0);
    // Reads of 100 KiB return nothing twice; the third reaches 300 KiB, returns it all and starts
    // again from 0. The lock of `inbound` is already released here.
    if (unreturned_credit_ >= credit_step_bytes) {
        std::lock_guard lock(connection_->mutex());
        connection_->return_credit(*stream_, std::exchange(unreturned_credit_, 0));
    }
    co_return taken;
}

Task<Result<bool>> RecvStream::fill(Bytes& out, std::size_t size) {
    // Each read asks only for what is missing, so `out` never grows past `size`. On false it keeps
    // the part that came.
    while (out.size() < size)
        if (QN_CO_TRY(co_await read(out, size - out.size())) == 0)
            co_return false;
    co_return true;
}

void RecvStream::trust() {
    std::lock_guard lock(connection_->mutex());
    connection_->trust(*stream_);
}

} // namespace qn::quic

/*
 * Holds a stream's bytes between the application and ngtcp2. `Outbound` is a queue with two marks:
 * `next_buffer_` and `next_offset_` say where unsent data begins, `front_acknowledged_` how much
 * of the first buffer is acknowledged. `peek` moves nothing; `on_sent` advances the first mark,
 * and `on_acknowledged` frees buffers behind it. `Inbound` copies what arrives into blocks that
 * `take` empties from the front.
 */
#include "quic/src/stream_state.h"

#include <algorithm>

namespace qn::quic {

namespace {
constexpr std::size_t block_bytes = 32 << 10;
}

void Outbound::push(Bytes data) {
    if (data.empty())
        return;
    buffers_.push_back(std::move(data));
    unsent_ += buffers_.back().size();
}

std::span<ngtcp2_vec> Outbound::peek(std::span<ngtcp2_vec> parts, std::uint64_t limit) {
    std::size_t count = 0, offset = next_offset_;
    for (; count < parts.size() && next_buffer_ + count < buffers_.size() && limit > 0; ++count, offset = 0) {
        auto& buffer = buffers_[next_buffer_ + count];
        // With 600 of 1000 bytes sent, 500 in the next buffer and a limit of 700, the parts are
        // 400 and 300 bytes. The offset applies to the first part only.
        parts[count] = {buffer.data() + offset, std::min<std::size_t>(buffer.size() - offset, limit)};
        limit -= parts[count].len;
    }
    return parts.first(count);
}

void Outbound::on_sent(std::size_t bytes) {
    unsent_ -= bytes;
    unacknowledged_ += bytes;
    next_offset_ += bytes;
    // Sending those 700 bytes moves the offset to 1300, which becomes 300 in the next buffer.
    // Passed buffers stay, since they may be resent.
    while (next_buffer_ < buffers_.size() && next_offset_ >= buffers_[next_buffer_].size())
        next_offset_ -= buffers_[next_buffer_++].size();
}

void Outbound::on_acknowledged(std::uint64_t bytes) {
    unacknowledged_ -= bytes;
    front_acknowledged_ += bytes;
    // Only wholly sent buffers are freed. Each removal shifts the others down by one, so
    // `next_buffer_` follows.
    for (; next_buffer_ > 0 && front_acknowledged_ >= buffers_.front().size(); --next_buffer_) {
        front_acknowledged_ -= buffers_.front().size();
        buffers_.pop_front();
    }
}

void Outbound::stop(const Error& reason) {
    if (!error)
        error = reason;
    writer.wake_all();
}

void Inbound::push(ByteView data, bool end) {
    if (!data.empty()) {
        // A piece is not split between blocks: 1200 bytes after 32000 would pass 32768 and start a
        // new one.
        if (blocks_.empty() || blocks_.back().size() + data.size() > block_bytes)
            blocks_.emplace_back().reserve(block_bytes);
        append(blocks_.back(), data);
    }
    ended_ = end;
    reader_.wake_all();
}

void Inbound::stop(const Error& reason) {
    if (!error_)
        error_ = reason;
    reader_.wake_all();
}

std::size_t Inbound::discard() {
    std::size_t unread = 0;
    for (const auto& block : std::exchange(blocks_, {}))
        unread += block.size();
    ended_ = false;
    // The first block still holds bytes that were taken: blocks of 1000 and 500 with 300 taken
    // leave 1200 unread.
    return unread - std::exchange(front_taken_, 0);
}

Result<std::size_t> Inbound::take(Bytes& out, std::size_t most) {
    // Relies on `ready`: with no data and no end, an error must be set.
    if (blocks_.empty() && !ended_)
        return fail(*error_);
    std::size_t taken = 0;
    while (taken < most && !blocks_.empty()) {
        auto rest = ByteView(blocks_.front()).subspan(front_taken_);
        auto count = std::min(rest.size(), most - taken);
        append(out, rest.first(count));
        taken += count;
        front_taken_ += count;
        if (count == rest.size()) {
            blocks_.pop_front();
            front_taken_ = 0;
        }
    }
    return taken;
}

} // namespace qn::quic

// Cuts the host's sound into Opus packets of 20 ms and offers them to a session's queue.
// For one thread at a time, often a device's: it never waits, and allocates only the packets.
#pragma once

#include <array>

#include "base/src/channel.h"
#include "base/src/error.h"
#include "client/src/audio/input_resampler.h"
#include "proto/src/peer_messages.h"

struct OpusEncoder;

namespace qn::audio {

class AudioEncoder {
public:
    static Result<AudioEncoder> create(Sender<HostToViewer> tx);

    /// Interleaved samples. What does not fill a packet waits for the next call.
    void push(std::span<const float> samples, std::uint32_t rate, std::size_t channels);

private:
    static void destroy(OpusEncoder* encoder);

    AudioEncoder(OpusEncoder* encoder, Sender<HostToViewer> tx) : encoder_(encoder), tx_(std::move(tx)) {}

    void send_pending();

    Owned<OpusEncoder, destroy> encoder_;
    Sender<HostToViewer> tx_;
    InputResampler resampler_;
    std::array<float, frames_per_packet * wire_channels> pending_{};
    std::size_t pending_size_ = 0;
    std::uint32_t seq_ = 0;
};

} // namespace qn::audio

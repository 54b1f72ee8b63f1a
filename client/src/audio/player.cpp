#include "client/src/audio/player.h"

#include <opus/opus.h>

#include "client/src/audio/samples.h"

namespace qn::audio {

namespace {
constexpr int longest_packet_frames = 5760;
constexpr std::uint32_t most_concealed_packets = 3;
} // namespace

Result<AudioPlayer> AudioPlayer::create() {
    int error = OPUS_OK;
    auto* decoder = opus_decoder_create(wire_rate_hz, wire_channels, &error);
    if (!decoder)
        return fail("Opus: {}", opus_strerror(error));
    return AudioPlayer(decoder);
}

AudioPlayer::AudioPlayer(OpusDecoder* decoder) : decoder_(decoder), decoded_(longest_packet_frames * wire_channels) {}

void AudioPlayer::destroy(OpusDecoder* decoder) {
    opus_decoder_destroy(decoder);
}

void AudioPlayer::receive_packet(std::uint32_t seq, ByteView data) {
    // A repeated or older number wraps around to a gap that is far too long.
    std::uint32_t gap = last_seq_ ? seq - *last_seq_ - 1 : 0;
    if (gap <= most_concealed_packets)
        for (std::uint32_t i = 0; i < gap; ++i)
            decode({}, frames_per_packet);
    last_seq_ = seq;
    decode(data, longest_packet_frames);
}

void AudioPlayer::decode(ByteView data, int most_frames) {
    int frames = opus_decode_float(decoder_.get(), data.data(), static_cast<opus_int32>(data.size()), decoded_.data(),
                                   most_frames, /*decode_fec=*/0);
    if (frames > 0)
        buffer_->push(std::span(decoded_).first(frames * wire_channels));
}

} // namespace qn::audio

#include "client/src/audio/player.h"

#include <opus/opus.h>

#include "client/src/audio/samples.h"

namespace qn::audio {

namespace {

constexpr int longest_packet_frames = 5760;
constexpr std::uint32_t most_concealed_packets = 3;

// Before decoding: an empty packet is concealed at full length, and one that does not decode gives nothing.
std::size_t frames_in(ByteView packet) {
    if (packet.empty())
        return longest_packet_frames;
    auto frames = opus_packet_get_nb_samples(packet.data(), static_cast<opus_int32>(packet.size()), wire_rate_hz);
    return static_cast<std::size_t>(std::max(frames, 0));
}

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

// Sound that the buffer cannot take would be trimmed away as soon as it was decoded, so a host that sends faster than
// sound plays has its packets dropped before they cost a decode. The packet goes first, and what is missing before it
// is concealed only as far as room is left.
void AudioPlayer::receive_packet(std::uint32_t seq, ByteView data) {
    // A repeated or older number wraps around to a gap that is far too long.
    std::uint32_t gap = last_seq_ ? seq - *last_seq_ - 1 : 0;
    last_seq_ = seq;
    auto room_frames = buffer_->room() / wire_channels;
    auto frames = frames_in(data);
    if (frames > room_frames)
        return;
    std::size_t concealed = gap <= most_concealed_packets ? gap : 0;
    concealed = std::min(concealed, (room_frames - frames) / static_cast<std::size_t>(frames_per_packet));
    for (std::size_t i = 0; i < concealed; ++i)
        decode({}, frames_per_packet);
    if (frames > 0)
        decode(data, longest_packet_frames);
}

void AudioPlayer::decode(ByteView data, int most_frames) {
    int frames = opus_decode_float(decoder_.get(), data.data(), static_cast<opus_int32>(data.size()), decoded_.data(),
                                   most_frames, /*decode_fec=*/0);
    if (frames > 0)
        buffer_->push(std::span(decoded_).first(frames * wire_channels));
}

} // namespace qn::audio

#include "client/src/audio/encoder.h"

#include <opus/opus.h>

namespace qn::audio {

namespace {
constexpr opus_int32 bits_per_second = 96000;
constexpr opus_int32 largest_packet_bytes = 4000;
} // namespace

Result<AudioEncoder> AudioEncoder::create(Sender<HostToViewer> tx) {
    int error = OPUS_OK;
    auto* encoder = opus_encoder_create(wire_rate_hz, wire_channels, OPUS_APPLICATION_AUDIO, &error);
    if (!encoder)
        return fail("Opus: {}", opus_strerror(error));
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(bits_per_second));
    return AudioEncoder(encoder, std::move(tx));
}

void AudioEncoder::destroy(OpusEncoder* encoder) {
    opus_encoder_destroy(encoder);
}

void AudioEncoder::push(std::span<const float> samples, std::uint32_t rate, std::size_t channels) {
    resampler_.resample(samples, rate, channels, [this](StereoFrame frame) {
        pending_[pending_size_++] = frame.left;
        pending_[pending_size_++] = frame.right;
        if (pending_size_ == pending_.size())
            send_pending();
    });
}

void AudioEncoder::send_pending() {
    pending_size_ = 0;
    std::array<std::uint8_t, largest_packet_bytes> packet;
    auto size = opus_encode_float(encoder_.get(), pending_.data(), frames_per_packet, packet.data(), packet.size());
    // A packet that finds no room still spends its number: the gap tells the viewer to conceal it.
    if (size >= 0)
        tx_.offer({HostToViewer::AudioPacket{seq_++, Bytes(packet.data(), packet.data() + size)}});
}

} // namespace qn::audio

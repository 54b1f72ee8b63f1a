#include "client/src/audio/output_resampler.h"

#include <algorithm>

namespace qn::audio {

namespace {

void write_frame(StereoFrame frame, std::span<float> channels) {
    if (channels.size() == 1) {
        channels[0] = (frame.right + frame.left) * 0.5f;
        return;
    }
    channels[0] = frame.left;
    channels[1] = frame.right;
    std::ranges::fill(channels.subspan(2), 0.0f);
}

} // namespace

OutputResampler::OutputResampler(std::uint32_t rate, std::size_t channels)
    : step_(static_cast<double>(wire_rate_hz) / std::max<std::uint32_t>(rate, 1)),
      channels_(std::max<std::size_t>(channels, 1)) {}

void OutputResampler::fill_output(PlaybackBuffer& buffer, std::span<float> out) {
    std::size_t frames = out.size() / channels_;
    input_.resize(saturate<std::size_t>(static_cast<double>(frames) * step_ + position_) * wire_channels);
    buffer.take(input_);

    std::span<const float> unread = input_;
    for (std::size_t i = 0; i < frames; ++i) {
        while (position_ >= 1)
            advance(unread);
        write_frame(interpolate(prev_, cur_, static_cast<float>(position_)), out.subspan(i * channels_, channels_));
        position_ += step_;
    }
    while (!unread.empty())
        advance(unread);
    position_ = std::max(position_, 0.0);
}

// Rounding can ask for one frame more than was taken; the last one is then held.
void OutputResampler::advance(std::span<const float>& unread) {
    prev_ = cur_;
    position_ -= 1;
    if (unread.empty())
        return;
    cur_ = {unread[0], unread[1]};
    unread = unread.subspan(wire_channels);
}

} // namespace qn::audio

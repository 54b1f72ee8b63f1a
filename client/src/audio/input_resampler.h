// Turns the host's sound, at any rate and with any number of channels, into 48 kHz stereo by linear interpolation.
// It hands on frame by frame, so it needs no memory however low the rate. For one thread at a time.
#pragma once

#include <algorithm>
#include <span>

#include "client/src/audio/samples.h"

namespace qn::audio {

class InputResampler {
public:
    /// Calls `emit` with each `StereoFrame` that `samples` yield. Channels beyond the first two are ignored.
    void resample(std::span<const float> samples, std::uint32_t rate, std::size_t channels, auto emit) {
        follow_format(std::max<std::uint32_t>(rate, 1), std::max<std::size_t>(channels, 1));
        std::size_t frames = samples.size() / in_channels_;
        if (in_rate_ == wire_rate_hz) {
            for (std::size_t i = 0; i < frames; ++i)
                emit(frame_at(samples, i));
            return;
        }
        if (frames == 0)
            return;
        double step = static_cast<double>(in_rate_) / wire_rate_hz, end = static_cast<double>(frames);
        while (position_ + 1 <= end) {
            auto i = saturate<std::size_t>(position_);
            auto t = static_cast<float>(position_ - static_cast<double>(i));
            emit(interpolate(i == 0 ? last_frame_ : frame_at(samples, i - 1), frame_at(samples, i), t));
            position_ += step;
        }
        last_frame_ = frame_at(samples, frames - 1);
        position_ -= end;
    }

private:
    void follow_format(std::uint32_t rate, std::size_t channels) {
        if (rate == in_rate_ && channels == in_channels_)
            return;
        *this = {};
        in_rate_ = rate;
        in_channels_ = channels;
    }

    StereoFrame frame_at(std::span<const float> samples, std::size_t index) const {
        auto frame = samples.subspan(index * in_channels_);
        return {frame[0], frame[in_channels_ == 1 ? 0 : 1]};
    }

    std::uint32_t in_rate_ = wire_rate_hz;
    std::size_t in_channels_ = wire_channels;
    double position_ = 0; ///< in input frames after `last_frame_`; may start a call just below zero
    StereoFrame last_frame_;
};

} // namespace qn::audio

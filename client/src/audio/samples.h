// Sound as it travels, 48 kHz stereo in packets of 20 ms, and between its floats and a device's samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/src/utility.h"

namespace qn::audio {

constexpr int wire_rate_hz = 48000;
constexpr int wire_channels = 2;
constexpr int frames_per_packet = 960;

struct StereoFrame {
    float left = 0, right = 0;
};

/// `from` at 0, `to` at 1.
inline StereoFrame interpolate(StereoFrame from, StereoFrame to, float t) {
    return {(to.left - from.left) * t + from.left, (to.right - from.right) * t + from.right};
}

template <std::signed_integral Sample>
constexpr float full_scale = -static_cast<float>(std::numeric_limits<Sample>::min());

template <std::signed_integral Sample>
float to_float(Sample sample) {
    return static_cast<float>(sample) / full_scale<Sample>;
}

template <class Sample>
Sample from_float(float value) {
    if constexpr (std::floating_point<Sample>)
        return value;
    else if constexpr (std::same_as<Sample, std::uint16_t>)
        return static_cast<Sample>(from_float<std::int16_t>(value) ^ 0x8000);
    else
        return saturate<Sample>(value * full_scale<Sample>);
}

} // namespace qn::audio

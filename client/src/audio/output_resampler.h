// Turns the waiting 48 kHz stereo sound into a device's rate and channels by linear interpolation.
// Runs on the device's thread, and allocates only for a longer buffer than any before.
#pragma once

#include "client/src/audio/playback_buffer.h"
#include "client/src/audio/samples.h"

namespace qn::audio {

class OutputResampler {
public:
    OutputResampler(std::uint32_t rate, std::size_t channels);

    /// Writes the whole frames of `out`.
    void fill_output(PlaybackBuffer& buffer, std::span<float> out);

private:
    void advance(std::span<const float>& unread);

    double step_; ///< input frames per output frame
    std::size_t channels_;
    std::vector<float> input_;
    double position_ = 0; ///< between `prev_` (0) and `cur_` (1)
    StereoFrame prev_, cur_;
};

} // namespace qn::audio

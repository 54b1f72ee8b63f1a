// The 48 kHz stereo samples that wait between the viewer's session and its output device, each on its own thread.
// It holds sound back until there is enough to ride out jitter, and drops the oldest when the delay grows.
#pragma once

#include <span>
#include <vector>

#include "base/src/locked.h"

namespace qn::audio {

class PlaybackBuffer {
public:
    PlaybackBuffer();

    void push(std::span<const float> samples);

    /// How many samples a push can add before the oldest are trimmed.
    std::size_t room();

    /// Fills `out`, with silence where there is nothing to play yet or any more. Never allocates.
    void take(std::span<float> out);

    std::size_t size() { return queue_.lock()->waiting().size(); }

private:
    struct Queue {
        std::vector<float> samples;
        std::size_t spent = 0; ///< samples at the front that the next push removes
        bool started = false;

        std::span<const float> waiting() const { return std::span(samples).subspan(spent); }
    };

    Locked<Queue> queue_;
};

} // namespace qn::audio

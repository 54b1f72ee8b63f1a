// Making sine tones, and telling the pitch and level of what was heard.
#pragma once

#include <span>
#include <vector>

#include "tests/support/helpers.h"

namespace qn::test {

using Samples = std::vector<float>;

struct Tone {
    double hertz, amplitude;
};

/// Interleaved, with one tone for each channel.
Samples synthesize(const std::vector<Tone>& channels, std::uint32_t rate, std::size_t frames);

Tone measure(std::span<const float> samples, std::uint32_t rate, std::size_t channels, std::size_t channel);

/// Within 1 % in pitch and 5 % in level.
testing::AssertionResult sounds_like(Tone heard, Tone expected);

} // namespace qn::test

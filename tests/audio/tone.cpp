#include "tests/audio/tone.h"

#include <cmath>
#include <numbers>

namespace qn::test {

Samples synthesize(const std::vector<Tone>& channels, std::uint32_t rate, std::size_t frames) {
    Samples samples;
    for (std::size_t i = 0; i < frames; ++i)
        for (auto [hertz, amplitude] : channels)
            samples.push_back(amplitude * std::sin(2 * std::numbers::pi * hertz * i / rate));
    return samples;
}

// The pitch comes from the first and the last rising zero crossing, the level from the mean power.
Tone measure(std::span<const float> samples, std::uint32_t rate, std::size_t channels, std::size_t channel) {
    std::size_t frames = samples.size() / channels;
    std::vector<std::size_t> crossings;
    double energy = 0, previous = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        double sample = samples[i * channels + channel];
        if (previous < 0 && sample >= 0)
            crossings.push_back(i);
        energy += sample * sample;
        previous = sample;
    }
    double hertz = crossings.size() < 2 ? 0 : (crossings.size() - 1.0) * rate / (crossings.back() - crossings.front());
    return {hertz, std::sqrt(2 * energy / frames)};
}

testing::AssertionResult sounds_like(Tone heard, Tone expected) {
    return testing::AssertionResult(std::abs(heard.hertz / expected.hertz - 1) < 0.01 &&
                                    std::abs(heard.amplitude / expected.amplitude - 1) < 0.05)
           << "heard " << heard.hertz << " Hz at " << heard.amplitude;
}

} // namespace qn::test

#include <numeric>

#include "client/src/audio/input_resampler.h"
#include "client/src/audio/output_resampler.h"
#include "tests/audio/tone.h"

namespace qn::test {
namespace {

using namespace audio;

Samples resample(InputResampler& resampler, const Samples& samples, std::uint32_t rate, std::size_t channels) {
    Samples out;
    resampler.resample(samples, rate, channels, [&](StereoFrame frame) {
        out.push_back(frame.left);
        out.push_back(frame.right);
    });
    return out;
}

/// Each value on the left, and negated on the right.
Samples stereo(const Samples& values) {
    Samples out;
    for (float value : values)
        out.insert(out.end(), {value, -value});
    return out;
}

/// 1, 2, 3, ...
Samples ramp(std::size_t size) {
    Samples samples(size);
    std::iota(samples.begin(), samples.end(), 1.0f);
    return samples;
}

Samples take(PlaybackBuffer& buffer, std::size_t size) {
    Samples out(size, 99);
    buffer.take(out);
    return out;
}

Samples fill(OutputResampler& resampler, PlaybackBuffer& buffer, std::size_t size) {
    Samples out(size, 99);
    resampler.fill_output(buffer, out);
    return out;
}

TEST(SampleConversion, ScalesTruncatesAndSaturates) {
    EXPECT_EQ(to_float<std::int16_t>(-32768), -1.0f);
    EXPECT_EQ(to_float<std::int16_t>(16384), 0.5f);
    EXPECT_EQ(to_float<std::int32_t>(INT32_MIN), -1.0f);

    struct Case {
        float value;
        std::int16_t i16;
        std::uint16_t u16;
        std::int32_t i32;
    };
    for (auto [value, i16, u16, i32] : {
             Case{1, 32767, 65535, INT32_MAX},
             Case{-1, -32768, 0, INT32_MIN},
             Case{0.5, 16384, 49152, 1 << 30},
             Case{0x1.fffffep-1, 32767, 65535, 2147483520},
             Case{-0x1.cp-15, -1, 32767, -114688},
             Case{7, 32767, 65535, INT32_MAX},
             Case{-std::numeric_limits<float>::infinity(), -32768, 0, INT32_MIN},
             Case{std::numeric_limits<float>::quiet_NaN(), 0, 32768, 0},
         }) {
        EXPECT_EQ(from_float<std::int16_t>(value), i16) << value;
        EXPECT_EQ(from_float<std::uint16_t>(value), u16) << value;
        EXPECT_EQ(from_float<std::int32_t>(value), i32) << value;
    }
    EXPECT_EQ(from_float<double>(1.5), 1.5);
}

TEST(InputResampler, MapsAnyChannelsToStereo) {
    InputResampler resampler;
    EXPECT_EQ(resample(resampler, ramp(5), 48000, 2), Samples({1, 2, 3, 4}));
    EXPECT_EQ(resample(resampler, ramp(2), 48000, 1), Samples({1, 1, 2, 2}));
    EXPECT_EQ(resample(resampler, ramp(2), 48000, 0), Samples({1, 1, 2, 2}));
    EXPECT_EQ(resample(resampler, ramp(13), 48000, 6), Samples({1, 2, 7, 8}));
    EXPECT_EQ(resample(resampler, ramp(13), 44100, UINT32_MAX), Samples());
    EXPECT_NEAR(resample(resampler, ramp(2), 0, 1).size(), 2 * 48000, 2); // as 1 Hz
}

TEST(InputResampler, CarriesItsPlaceAcrossCallsUntilTheFormatChanges) {
    InputResampler resampler;
    auto next = [&](const Samples& values, std::uint32_t rate) { return resample(resampler, stereo(values), rate, 2); };
    EXPECT_EQ(next({2, 8, 4, 16}, 24000), stereo({0, 1, 2, 5, 8, 6, 4}));
    EXPECT_EQ(next({}, 24000), Samples());
    EXPECT_EQ(next({32, 6}, 24000), stereo({8, 16, 24, 32}));

    EXPECT_EQ(next({1, 2, 3, 4}, 96000), stereo({0, 2}));
    EXPECT_EQ(next({5, 6, 7, 8}, 96000), stereo({4, 6}));
    EXPECT_EQ(next({9}, 96000), stereo({8}));
    EXPECT_EQ(resample(resampler, {5}, 96000, 1), stereo({0}));
}

TEST(PlaybackBuffer, WaitsFor60MsAtTheStartAndAfterRunningDry) {
    PlaybackBuffer buffer;
    buffer.push(ramp(5758));
    EXPECT_EQ(take(buffer, 2), Samples({0, 0}));
    buffer.push(Samples{-1, -2});
    EXPECT_EQ(take(buffer, 5758), ramp(5758));
    EXPECT_EQ(take(buffer, 2), Samples({-1, -2}));

    // Emptied exactly, which is not yet dry.
    buffer.push(Samples{3, 4});
    EXPECT_EQ(take(buffer, 4), Samples({3, 4, 0, 0}));
    buffer.push(ramp(5758));
    EXPECT_EQ(take(buffer, 2), Samples({0, 0}));
    EXPECT_EQ(buffer.size(), 5758);
}

TEST(PlaybackBuffer, KeepsTheNewest80MsOnceItHoldsMoreThan250) {
    for (std::size_t extra : {1920, 1921}) {
        PlaybackBuffer buffer;
        buffer.push(ramp(24000));
        EXPECT_EQ(buffer.size(), 24000);
        buffer.push(Samples(extra));
        EXPECT_EQ(buffer.size(), 7680 + extra % 2);
        EXPECT_EQ(take(buffer, 2), Samples({18241, 18242}));
    }
}

TEST(OutputResampler, InterpolatesAcrossBuffersAndMapsToTheDevicesChannels) {
    struct Case {
        std::uint32_t rate, channels;
        Samples first, second;
    };
    for (const auto& [rate, channels, first, second] : {
             Case{48000, 2, {0, 0, 0, 0, 1, 2, 3, 4}, {5, 6, 7, 8, 9, 10, 11, 12}},
             Case{96000, 2, {0, 0, 0, 0, 0, 0, 0.5, 1}, {1, 2, 2, 3, 3, 4, 4, 5}},
             Case{24000, 2, {0, 0, 1, 2}, {5, 6, 9, 10}},
             Case{48000, 1, {0, 0, 1.5}, {3.5, 5.5}},
             Case{48000, 0, {0, 0, 1.5}, {3.5, 5.5}},
             Case{48000, 4, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 99}},
             Case{0, 2, {0, 0}, {0, 0}},
         }) {
        PlaybackBuffer buffer;
        buffer.push(ramp(5760));
        OutputResampler resampler(rate, channels);
        EXPECT_EQ(fill(resampler, buffer, first.size()), first) << rate << " Hz, " << channels;
        EXPECT_EQ(fill(resampler, buffer, second.size()), second) << rate << " Hz, " << channels;
    }
}

TEST(OutputResampler, NeitherDriftsNorSkipsAtAnUnevenRate) {
    PlaybackBuffer buffer;
    buffer.push(stereo(ramp(12000)));
    OutputResampler resampler(44100, 2);
    std::size_t played = 0;
    for (std::size_t frames = 1; played < 10000; frames = frames * 7 % 311) {
        auto out = fill(resampler, buffer, frames * 2);
        for (std::size_t i = 0; i < frames; ++i, ++played)
            ASSERT_NEAR(out[i * 2], std::max(0.0, played * 48000.0 / 44100 - 1), 0.01) << played;
    }
}

} // namespace
} // namespace qn::test

// The PulseAudio server that with-sound-server starts for the tests, as seen from outside the library.
#pragma once

#include "client/src/audio/capture.h"
#include "client/src/audio/playback_buffer.h"
#include "tests/audio/tone.h"

namespace qn::test {

/// What plays on the default output.
constexpr Tone host_tone{440, 0.5};

std::filesystem::path server_file(const char* name);

/// Waits until the viewer's output plays these tones. A busy machine may cause dropouts before it does.
testing::AssertionResult viewer_plays(Tone left, Tone right);

/// The streams that this program has open on the server, as far as the server has announced them.
int open_streams();

/// Keeps a buffer filled with these tones, until the thread is dropped.
std::jthread keep_filled(audio::PlaybackBuffer& buffer, Tone left, Tone right);

/// Listens to the default output through the library's own capture.
class Listener {
public:
    /// Waits until its first two channels have these tones.
    testing::AssertionResult hears(Tone left, Tone right);

private:
    struct Buffer {
        Samples samples;
        std::uint32_t rate;
        std::size_t channels;
    };

    Inbox<Buffer> buffers_;
    audio::Stream stream_ = must(audio::capture_sound([this](auto samples, auto rate, auto channels) {
        buffers_.put({Samples(samples.begin(), samples.end()), rate, channels});
    }));
};

} // namespace qn::test

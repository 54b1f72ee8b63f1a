// A stream to or from the default output device, in that device's own format. The only code that sees miniaudio.
// One thread opens, plays and drops a stream, each of which may take long. The callbacks run on another.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "base/src/error.h"

namespace qn::audio {

enum class SampleFormat { U8, I16, U16, I24, I32, F32, F64 };

/// The error for a device whose samples cannot be converted.
std::unexpected<Error> unsupported(SampleFormat format);

struct StreamConfig {
    SampleFormat format;
    std::uint32_t channels, rate;

    bool operator==(const StreamConfig&) const = default;
};

/// Interleaved samples in the stream's format.
struct DeviceBuffer {
    const void* input;
    void* output;
    std::size_t samples;

    template <class Sample>
    std::span<const Sample> captured() const {
        return {static_cast<const Sample*>(input), samples};
    }

    template <class Sample>
    std::span<Sample> to_fill() const {
        return {static_cast<Sample*>(output), samples};
    }
};

using DataCallback = std::move_only_function<void(DeviceBuffer)>;
using ErrorCallback = void (*)(std::string_view error);

struct OpenError {
    enum class Step { FindDevice, ReadConfig, BuildStream };

    Step step;
    Error cause;
};

class Stream {
public:
    enum class Kind { Playback, Loopback };

    static Result<Stream, OpenError> open(Kind kind);

    Stream(Stream&&) noexcept;
    /// Returns when no callback runs any more.
    ~Stream();

    StreamConfig config() const;

    /// Starts the callbacks. A stream that has had an error stays as it is.
    Result<> play(DataCallback on_data, ErrorCallback on_error);

private:
    struct State;

    Stream();

    std::unique_ptr<State> state_;
};

} // namespace qn::audio

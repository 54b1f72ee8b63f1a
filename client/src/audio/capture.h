// Captures what the default output device plays, as floats.
// The sink is called on the device's thread, once per buffer.
#pragma once

#include "client/src/audio/device.h"

namespace qn::audio {

using SampleSink = std::move_only_function<void(std::span<const float>, std::uint32_t rate, std::size_t channels)>;

/// The stream is already playing.
Result<Stream> capture_sound(SampleSink sink);

} // namespace qn::audio

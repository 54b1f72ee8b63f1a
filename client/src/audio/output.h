// Plays a playback buffer on the default output device, from that device's thread.
#pragma once

#include "client/src/audio/device.h"
#include "client/src/audio/playback_buffer.h"

namespace qn::audio {

/// The stream is already playing.
Result<Stream> build_output_stream(std::shared_ptr<PlaybackBuffer> buffer);

} // namespace qn::audio

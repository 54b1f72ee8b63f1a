// Switches the host's sound on and off, for one session at a time, and feeds it with samples.
// Starting and stopping run in that session's task; samples come from a device's thread or from the app's.
#pragma once

#include "client/src/audio/encoder.h"
#include "client/src/audio/stream_thread.h"

namespace qn {

struct HostShared;
struct CurrentViewer;

/// Exists while sound is on.
struct HostSound {
    std::string session_id;
    audio::AudioEncoder encoder;
    audio::StopSender capture_stop; ///< none when the app supplies the samples
};

namespace host {

/// Takes the sound over from any other session, unless this one has been replaced by the time its capture runs.
/// A start that fails or is abandoned changes nothing.
Task<Result<>> start_audio(std::shared_ptr<HostShared> shared, const CurrentViewer& viewer);

/// Does nothing unless sound is on for this session.
void stop_audio(HostShared& shared, std::string_view session_id);

/// Ignored while sound is off.
void push_audio_samples(HostShared& shared, std::span<const float> samples, std::uint32_t sample_rate,
                        std::size_t channels);

} // namespace host

} // namespace qn

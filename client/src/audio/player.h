// Decodes the host's sound packets into a playback buffer, and conceals short losses.
// For one thread at a time. Dropping it ends its output thread, without waiting for that.
#pragma once

#include "base/src/bytes.h"
#include "base/src/utility.h"
#include "client/src/audio/playback_buffer.h"
#include "client/src/audio/stream_thread.h"

struct OpusDecoder;

namespace qn::audio {

class AudioPlayer {
public:
    static Result<AudioPlayer> create();

    /// A packet that does not decode is dropped, and so is one for which the buffer has no room.
    void receive_packet(std::uint32_t seq, ByteView data);

    const std::shared_ptr<PlaybackBuffer>& buffer() const { return buffer_; }

    /// Ties the thread that plays the buffer to this player.
    void keep_output(StopSender stop_tx) { stop_tx_ = std::move(stop_tx); }

private:
    static void destroy(OpusDecoder* decoder);

    explicit AudioPlayer(OpusDecoder* decoder);

    void decode(ByteView data, int most_frames);

    Owned<OpusDecoder, destroy> decoder_;
    std::vector<float> decoded_;
    std::optional<std::uint32_t> last_seq_;
    std::shared_ptr<PlaybackBuffer> buffer_ = std::make_shared<PlaybackBuffer>();
    StopSender stop_tx_;
};

} // namespace qn::audio

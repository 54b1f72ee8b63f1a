#include "client/src/viewer/sound.h"

#include "base/src/environment.h"
#include "client/src/audio/output.h"

namespace qn::viewer {

namespace {

Result<audio::StreamThread> audio_out_thread(std::shared_ptr<audio::PlaybackBuffer> buffer) {
    return audio::start_stream_thread("quillnest-audio-out", [buffer] { return audio::build_output_stream(buffer); });
}

} // namespace

Result<> start_player(ViewerShared& shared) {
    auto player = QN_TRY(audio::AudioPlayer::create());
    if (!has_environment_variable("QN_NULL_AUDIO")) {
        auto thread = QN_TRY(audio_out_thread(player.buffer()));
        QN_TRY(thread.started.blocking_recv(audio::device_start_limit).value_or(fail("salida de sonido")));
        player.keep_output(std::move(thread.stop_tx));
    }
    shared.player.exchange(std::move(player));
    return {};
}

void stop_player(ViewerShared& shared) {
    shared.audio_wanted = false;
    shared.player.take();
}

} // namespace qn::viewer

// A session whose host allows sound.
#pragma once

#include "tests/audio/sound_server.h"
#include "tests/support/session/scripted_peer.h"

namespace qn::test {

using Audio = ViewerRecorder::Audio;

struct SoundScene : Scene {
    SoundScene() { host_app->allows_audio = true; }

    /// Switches, and expects both apps to hear of it.
    void switch_sound(bool on) {
        viewer->set_audio(on);
        EXPECT_EQ(viewer_app->audio.take(), Audio(on));
        EXPECT_EQ(host_app->audio_sending.take(), on);
    }
};

/// The host's answer, as the viewer's app would hear it.
inline Audio ask_for_sound(ScriptedViewer& peer, bool on) {
    peer.send({ViewerToHost::SetAudio{on}});
    auto state = peer.expect<HostToViewer::AudioState>();
    return {state.on, state.error};
}

} // namespace qn::test

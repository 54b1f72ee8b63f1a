#include "client/src/audio/output.h"
#include "tests/audio/sound_scene.h"

namespace qn::test {
namespace {

struct Sound : testing::Test, SoundScene {
    Sound() {
        // Windows starts threads of its own at the first use of a device, and keeps them.
        must(audio::build_output_stream(std::make_shared<audio::PlaybackBuffer>()));
        establish();
        idle_threads = thread_count();
    }

    bool streams_become(int count) {
        return eventually([&] { return open_streams() == count; });
    }

    testing::AssertionResult nothing_is_left() {
        return testing::AssertionResult(streams_become(0) && eventually([&] { return thread_count() <= idle_threads; }))
               << open_streams() << " streams, " << thread_count() << " threads against " << idle_threads;
    }

    std::size_t idle_threads = 0;
};

TEST_F(Sound, AToneOnTheHostsOutputReachesTheViewers) {
    switch_sound(true);
    EXPECT_TRUE(viewer_plays(host_tone, host_tone));
    EXPECT_GT(viewer->audio_packets_received(), 5);
}

TEST_F(Sound, TheAppCanSupplyTheSamples) {
    constexpr Tone left{700, 0.25}, right{1500, 0.5};
    EnvironmentVariable from_app("QN_APP_AUDIO", "");
    switch_sound(true);
    std::jthread app([&, samples = synthesize({left, right, host_tone}, 32000, 640)](std::stop_token stop) {
        for (auto due = std::chrono::steady_clock::now(); !stop.stop_requested(); due += 20ms) {
            std::this_thread::sleep_until(due);
            host->push_audio(samples, 32000, 3);
        }
    });
    EXPECT_TRUE(viewer_plays(left, right));
    EXPECT_TRUE(streams_become(1));
}

TEST_F(Sound, SwitchingManyTimesLeavesNothingBehind) {
    for (int i = 0; i < 10; ++i) {
        switch_sound(true);
        switch_sound(false);
    }
    for (int i = 0; i < 12; ++i)
        viewer->set_audio(i % 3 != 2);
    viewer->send_clipboard("the host has seen them all");
    host_app->clipboard.take();
    EXPECT_TRUE(nothing_is_left());
}

TEST_F(Sound, EveryEndOfASessionEndsItsSound) {
    auto fail_in = [](Recorder& app) { app.during("on_clipboard", [] { throw std::runtime_error("app fault"); }); };
    std::pair<const char*, std::function<void()>> endings[] = {
        {"the viewer closes", [&] { viewer->close(); }},
        {"the host disconnects", [&] { host->disconnect_viewer("adiós"); }},
        {"the viewer's app fails", [&] { fail_in(*viewer_app), host->send_clipboard("x"); }},
        {"the host's app fails", [&] { fail_in(*host_app), viewer->send_clipboard("x"); }},
        {"the host stops", [&] { host->stop(); }},
    };
    // No SCOPED_TRACE, which starts a thread on Windows.
    for (auto& [name, end] : endings) {
        if (!host->has_viewer())
            establish();
        switch_sound(true);
        EXPECT_TRUE(streams_become(2)) << name;
        end();
        EXPECT_FALSE(host_app->audio_sending.take()) << name;
        EXPECT_TRUE(nothing_is_left()) << name;
        EXPECT_TRUE(viewer_app->audio.empty()) << name;
    }
}

// Neither side opens a device.
struct SoundControl : testing::Test, SoundScene {
    void push_packet() { host->push_audio(Samples(960), 48000, 0); }

    /// Of what the host queued for this peer before it answers a ping.
    static int sound_packets_before_pong(ScriptedViewer& peer) {
        constexpr std::uint64_t mark = 7;
        peer.send({ViewerToHost::Ping{mark}});
        for (int packets = 0;;) {
            auto message = peer.next().value();
            if (auto* pong = std::get_if<HostToViewer::Pong>(&message.value); pong && pong->t == mark)
                return packets;
            packets += std::holds_alternative<HostToViewer::AudioPacket>(message.value) ? 1 : 0;
        }
    }

    EnvironmentVariable from_app{"QN_APP_AUDIO", ""}, to_nowhere{"QN_NULL_AUDIO", ""};
};

TEST_F(SoundControl, EachStartCountsFromZeroAndARepeatedOneChangesNothing) {
    push_packet();
    ScriptedViewer peer(*this);
    peer.open();
    for (int start = 0; start < 2; ++start) {
        push_packet();
        for (std::uint32_t seq = 0; seq < 2; ++seq) {
            EXPECT_EQ(ask_for_sound(peer, true), Audio(true));
            push_packet();
            EXPECT_EQ(peer.expect<HostToViewer::AudioPacket>().seq, seq);
        }
        EXPECT_EQ(ask_for_sound(peer, false), Audio(false));
        EXPECT_EQ(ask_for_sound(peer, false), Audio(false));
        EXPECT_TRUE(host_app->audio_sending.take());
        EXPECT_FALSE(host_app->audio_sending.take());
        EXPECT_TRUE(host_app->audio_sending.empty());
    }
}

TEST_F(SoundControl, ALaterSessionTakesTheSoundOver) {
    ScriptedViewer first(*this), second(*this);
    for (auto* peer : {&first, &second}) {
        peer->open();
        EXPECT_EQ(ask_for_sound(*peer, true), Audio(true));
        push_packet();
        EXPECT_EQ(peer->expect<HostToViewer::AudioPacket>().seq, 0);
    }
    first.send({ViewerToHost::Close{}});
    host_app->ended.take();
    push_packet();
    EXPECT_EQ(second.expect<HostToViewer::AudioPacket>().seq, 1);
    // The first session's sound stops when it is replaced.
    for (bool sending : {true, false, true})
        EXPECT_EQ(host_app->audio_sending.take(), sending);
    EXPECT_TRUE(host_app->audio_sending.empty());
}

TEST_F(SoundControl, AReplacedViewerHearsNothingOnceItIsToldToLeave) {
    ScriptedViewer first(*this), second(*this);
    first.open();
    EXPECT_EQ(ask_for_sound(first, true), Audio(true));
    EXPECT_TRUE(host_app->audio_sending.take());
    second.open();
    EXPECT_EQ(first.expect<HostToViewer::Close>().reason, "otra persona se ha conectado");
    push_packet();
    push_packet();
    EXPECT_EQ(sound_packets_before_pong(first), 0);
    EXPECT_FALSE(host_app->audio_sending.take());
}

// The earlier session asks for sound before it is replaced, and the app answers only once the new viewer hears it.
TEST_F(SoundControl, AReplacedSessionCannotTakeTheSoundFromTheNewViewer) {
    ScriptedViewer first(*this), second(*this);
    Inbox<bool> first_asks, answer;
    std::atomic<bool> held = false;
    host_app->during("audio_allowed", [&] {
        if (!held.exchange(true)) {
            first_asks.put(true);
            answer.take();
        }
    });
    first.open();
    first.send({ViewerToHost::SetAudio{true}});
    first_asks.take();
    second.open();
    EXPECT_EQ(ask_for_sound(second, true), Audio(true));
    answer.put(true);
    auto late = first.expect<HostToViewer::AudioState>();
    EXPECT_FALSE(late.on);
    EXPECT_EQ(late.error, Text("otra persona se ha conectado"));

    first.send({ViewerToHost::Close{}});
    host_app->ended.take();
    push_packet();
    EXPECT_EQ(sound_packets_before_pong(second), 1);
    EXPECT_TRUE(host_app->audio_sending.take());
    EXPECT_TRUE(host_app->audio_sending.empty());
}

TEST_F(SoundControl, ARefusalAlsoStopsSoundThatWasAllowedBefore) {
    establish();
    switch_sound(true);
    host_app->allows_audio = false;
    viewer->set_audio(true);
    EXPECT_EQ(viewer_app->audio.take(), Audio(false, "El otro equipo no permite oír su sonido"));
    EXPECT_FALSE(host_app->audio_sending.take());
}

TEST_F(SoundControl, TheViewerAsksOnlyAHostThatAllowsItAndIgnoresStaleAnswers) {
    using State = HostToViewer::AudioState;
    ScriptedHost peer(*this);
    peer.open();
    viewer->set_audio(true);
    peer.send({HostToViewer::AudioAllowed{}});
    ASSERT_TRUE(eventually([&] { return viewer->can_play_audio(); }));

    viewer->set_audio(false);
    EXPECT_FALSE(peer.expect<ViewerToHost::SetAudio>().on);
    peer.send({State{true}});
    peer.send({HostToViewer::AudioPacket{}});
    peer.send({State{false}});
    EXPECT_EQ(viewer_app->audio.take(), Audio(false));
    EXPECT_EQ(viewer->audio_packets_received(), 1);

    viewer->set_audio(true);
    for (const auto& state : {State{false}, State{true}, State{false, "no"}, State{true}, State{false}})
        peer.send({state});
    for (const auto& heard : {Audio(true), Audio(false, "no"), Audio(false)})
        EXPECT_EQ(viewer_app->audio.take(), heard);
}

TEST(NoOutput, EachSideSaysSoAndSoundStaysOff) {
    SoundScene scene;
    scene.establish();
    scene.viewer->set_audio(true);
    EXPECT_EQ(scene.viewer_app->audio.take(), Audio(false, "no hay salida de sonido"));

    EnvironmentVariable to_nowhere("QN_NULL_AUDIO", "");
    scene.viewer->set_audio(true);
    EXPECT_EQ(scene.viewer_app->audio.take(), Audio(false, "este equipo no tiene salida de sonido"));
    scene.viewer->close();
    scene.host_app->ended.take();
    EXPECT_TRUE(scene.host_app->audio_sending.empty());
}

TEST(NoOutput, AFailedStartLeavesAnotherSessionsSoundAsItIs) {
    SoundScene scene;
    ScriptedViewer first(scene), second(scene);
    first.open();
    {
        EnvironmentVariable from_app("QN_APP_AUDIO", "1");
        EXPECT_TRUE(ask_for_sound(first, true).on);
        EXPECT_TRUE(scene.host_app->audio_sending.take());
    }
    second.open();
    EXPECT_FALSE(ask_for_sound(second, true).on);
    first.send({ViewerToHost::Close{}});
    EXPECT_FALSE(scene.host_app->audio_sending.take());
}

} // namespace
} // namespace qn::test

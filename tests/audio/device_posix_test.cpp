// These change the sound server's devices, which a program under Wine cannot.
#include <cstdlib>

#include "client/src/audio/output.h"
#include "tests/audio/sound_server.h"

namespace qn::test {
namespace {

using namespace audio;

void run(const std::string& command) {
    EXPECT_EQ(std::system(fmt::format("({}) >/dev/null", command).c_str()), 0) << command;
}

/// A further output, which is the default while it lives.
class OtherOutput {
public:
    explicit OtherOutput(std::string_view settings) {
        // The tone would follow the default.
        run("pactl unload-module module-sine");
        run(fmt::format("pactl load-module module-null-sink sink_name=other norewinds=1 {}", settings));
        run("pactl set-default-sink other");
    }

    ~OtherOutput() {
        remove();
        run("pactl set-default-sink host && pactl load-module module-sine sink=host frequency=440");
    }

    static void remove() {
        run("pactl list short modules | awk '/=other/ { print $1 }' | xargs -r pactl unload-module");
    }

private:
    EnvironmentVariable play_there_{"PULSE_SINK", "other"};
};

Result<Stream> capture() {
    return capture_sound([](auto...) {});
}

Result<Stream> play(std::shared_ptr<PlaybackBuffer> buffer = std::make_shared<PlaybackBuffer>()) {
    return build_output_stream(std::move(buffer));
}

TEST(OtherDevices, AreUsedInTheirOwnFormat) {
    constexpr Tone left{500, 0.5}, right{1000, 0.25};
    struct Case {
        std::string_view settings;
        StreamConfig config;
    };
    for (auto [settings, config] :
         {Case{"format=s16le channels=2 rate=44100", {SampleFormat::I16, 2, 44100}},
          Case{"format=s32le channels=6 rate=96000 channel_map=surround-51", {SampleFormat::I32, 6, 96000}}}) {
        OtherOutput output(settings);
        auto buffer = std::make_shared<PlaybackBuffer>();
        auto stream = must(play(buffer));
        EXPECT_EQ(stream.config(), config) << settings;
        auto feeder = keep_filled(*buffer, left, right);
        EXPECT_TRUE(Listener().hears(left, right)) << settings;
    }
}

TEST(OtherDevices, AreRefusedWhenTheirSamplesCannotBeConverted) {
    for (auto [format, name] : {std::pair{"u8", "u8"}, std::pair{"s24le", "i24"}}) {
        OtherOutput output(fmt::format("format={}", format));
        EXPECT_EQ(error_of(capture()), fmt::format("formato de sonido no admitido: {}", name));
        EXPECT_EQ(error_of(play()), fmt::format("formato de sonido no admitido: {}", name));
    }
}

TEST(OtherDevices, ThatStopAreOnlyLogged) {
    OtherOutput output("");
    LogCapture log;
    {
        auto stream = must(play());
        run("pactl suspend-sink other 1");
        EXPECT_EQ(log.lines.take(), "qn_client::audio: sound output error=the device stopped");
    }
    run("pactl suspend-sink other 0");
    {
        auto stream = must(capture());
        run("pactl suspend-sink other 1");
        EXPECT_EQ(log.lines.take(), "qn_client::audio: sound capture error=the device stopped");
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST(OtherDevices, ThatGoAwayDoNotHandTheCaptureToAMicrophone) {
    OtherOutput output("");
    auto stream = must(capture());
    OtherOutput::remove();
    run("[ $(pactl list short source-outputs | wc -l) = 1 ]"); // the recorder of the viewer's output
}

TEST(NoOutput, AMicrophoneDoesNotStandIn) {
    EnvironmentVariable server("PULSE_SERVER", ("unix:" + server_file("socket").string()).c_str());
    run("pactl list short sources | grep microphone");
    EXPECT_EQ(error_of(capture()), "este equipo no tiene salida de sonido");
    EXPECT_EQ(error_of(play()), "no hay salida de sonido");
}

} // namespace
} // namespace qn::test

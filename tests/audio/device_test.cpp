#include "client/src/audio/output.h"
#include "tests/audio/sound_server.h"

namespace qn::test {
namespace {

TEST(Device, CapturesWhatTheDefaultOutputPlays) {
    EXPECT_TRUE(Listener().hears(host_tone, host_tone));
}

TEST(Device, PlaysEachSideOnItsOwnChannel) {
    constexpr Tone left{500, 0.5}, right{1000, 0.25};
    auto buffer = std::make_shared<audio::PlaybackBuffer>();
    auto stream = must(audio::build_output_stream(buffer));
    auto feeder = keep_filled(*buffer, left, right);
    EXPECT_TRUE(viewer_plays(left, right));
}

TEST(NoOutput, ADummyDoesNotStandIn) {
    EXPECT_EQ(error_of(audio::capture_sound([](auto...) {})), "este equipo no tiene salida de sonido");
    EXPECT_EQ(error_of(audio::build_output_stream(std::make_shared<audio::PlaybackBuffer>())),
              "no hay salida de sonido");
}

} // namespace
} // namespace qn::test

#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>

#include "tests/audio/sound_scene.h"

namespace qn::test {
namespace {

TEST(NoOutput, ADeviceThatHangsIsGivenUpAfterFiveSeconds) {
    TempFolder folder;
    asio::io_context io;
    asio::local::stream_protocol::acceptor mute_server(io, folder.text("socket"));
    EnvironmentVariable server("PULSE_SERVER", ("unix:" + folder.text("socket")).c_str());

    auto switch_on = [&] {
        SoundScene scene;
        scene.establish();
        auto idle_threads = thread_count();
        std::jthread app([&] { scene.viewer->set_audio(true); });
        auto connection = mute_server.accept();
        Clock::advance(5s);
        auto heard = scene.viewer_app->audio.take();
        connection.close();
        EXPECT_TRUE(eventually([&] { return thread_count() <= idle_threads; }));
        return heard;
    };
    EXPECT_EQ(switch_on(), Audio(false, "salida de sonido"));
    EnvironmentVariable to_nowhere("QN_NULL_AUDIO", "");
    EXPECT_EQ(switch_on(), Audio(false, "sonido"));
}

} // namespace
} // namespace qn::test

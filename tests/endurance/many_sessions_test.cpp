#include <fstream>

#include "tests/endurance/usage.h"
#include "tests/support/session/scene.h"

namespace qn::test {
namespace {

struct Usage {
    std::size_t threads = thread_count(), handles = handle_count(), bytes = allocated_bytes().value_or(0);
};

std::string format_as(const Usage& usage) {
    return fmt::format("{} threads, {} handles, {} bytes", usage.threads, usage.handles, usage.bytes);
}

struct ManySessions : testing::Test, Scene {
    ManySessions() {
        std::ofstream(folder.path() / "file", std::ios::binary) << text_of(noise(300'000));
        host_app->allows_audio = true;
        host_app->incoming_folder.exchange(folder.text("incoming"));
        host_app->shared_root.exchange(folder.text());
    }

    // The periods share no factor, so that every mixture comes up. The host's inboxes are left empty.
    void hold_session(int number) {
        establish(number % 2 == 0 ? Route::Direct : Route::Relay);
        ASSERT_TRUE(host->send_frame({.keyframe = true, .data = Bytes(50'000)}));
        viewer_app->frames.take();
        if (number % 7 == 0)
            move_files();
        if (number % 5 == 0)
            start_sound();

        if (number % 23 == 0) {
            host->disconnect_viewer("adiós");
            viewer_app->closed.take();
        }
        viewer_app = std::make_shared<ViewerRecorder>();
        viewer = std::make_shared<Viewer>(viewer_app);
        host_app->ended.take();
        if (number % 7 == 0)
            EXPECT_EQ(host_app->files_received.take().names.size(), host_app->files_downloaded.take().size());
        if (number % 5 == 0)
            EXPECT_FALSE(host_app->audio_sending.take());
    }

    void move_files() {
        ASSERT_TRUE(viewer->send_files({folder.text("file")}));
        ASSERT_TRUE(viewer->download({"file"}, folder.text()));
        EXPECT_EQ(viewer_app->files_finished.take().done, 1);
        EXPECT_EQ(viewer_app->download_finished.take().done, 1);
        viewer->send_clipboard("the host has seen the last acknowledgement");
        host_app->clipboard.take();
    }

    void start_sound() {
        viewer->set_audio(true);
        EXPECT_TRUE(host_app->audio_sending.take());
        host->push_audio(std::vector(9600, 0.25F), 48000, 2);
        EXPECT_TRUE(eventually([&] { return viewer->audio_packets_received() > 0; }));
    }

    TempFolder folder;
    EnvironmentVariable no_capture{"QN_APP_AUDIO", "1"}, no_playback{"QN_NULL_AUDIO", "1"};
};

TEST_F(ManySessions, LeaveNoThreadHandleOrMemoryBehind) {
    constexpr int first_few = 15, all = 500;
    for (int number = 0; number < first_few; ++number)
        hold_session(number);
    // No event marks the end of closed connections and idle threads. Looking too early only makes the test milder.
    std::this_thread::sleep_for(4s);
    Usage before;

    for (int number = first_few; number < all && !HasFailure(); ++number)
        hold_session(number);
    auto is_back = [&] {
        Usage now;
        return now.threads <= before.threads && now.handles <= before.handles + slack().handles &&
               now.bytes <= before.bytes + slack().allocated_bytes;
    };
    EXPECT_TRUE(eventually(is_back)) << fmt::format("from {} to {}", before, Usage());
}

} // namespace
} // namespace qn::test

#include "client/src/files/send_window.h"
#include "tests/files/disk.h"

namespace qn::test {
namespace {

struct SendWindowTest : testing::Test {
    /// The window, in KiB, after one more chunk whose round trip takes `time`.
    std::uint64_t after_round_trip(Duration time) {
        window.on_sent(64 * KiB, now);
        window.on_ack(window.sent(), now += time);
        return window.window() / KiB;
    }

    files::SendWindow window;
    Instant now;
};

TEST_F(SendWindowTest, FollowsTheDelayAboveTheLeastRoundTrip) {
    EXPECT_EQ(after_round_trip(100ms), 576);
    EXPECT_EQ(after_round_trip(120ms), 640);
    EXPECT_EQ(after_round_trip(120ms + 1ns), 640);
    EXPECT_EQ(after_round_trip(160ms), 640);
    EXPECT_EQ(after_round_trip(160ms + 1ns), 320);
    now += 1ns;
    EXPECT_EQ(after_round_trip(161ms), 256);
    for (int i = 0; i < 70; ++i)
        after_round_trip(100ms);
    window.start_file();
    EXPECT_EQ(after_round_trip(130ms), 4096);
}

TEST_F(SendWindowTest, IsHalvedOncePerRoundTrip) {
    for (int i = 0; i < 24; ++i)
        after_round_trip(1ms);
    EXPECT_EQ(after_round_trip(100ms), 1024);
    EXPECT_EQ(after_round_trip(100ms), 1024);
    EXPECT_EQ(after_round_trip(100ms), 512);
}

TEST_F(SendWindowTest, MeasuresFromTheNewestChunkCoveredAndBelievesNoMoreThanWasSent) {
    after_round_trip(1ms);
    window.start_file();
    for (; window.has_room(); now += 1s)
        window.on_sent(64 * KiB, now);
    window.on_ack(64 * KiB - 1, now);
    EXPECT_EQ(window.window(), 576 * KiB);
    window.on_ack(GiB, now - 1s);
    EXPECT_EQ(window.window(), 640 * KiB);
    window.on_ack(0, now);
    EXPECT_EQ(window.acked(), 576 * KiB);
    EXPECT_TRUE(window.has_room());
}

} // namespace
} // namespace qn::test

#include "client/src/win/display_tools.h"
#include "client/src/win/streamer.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

TEST(Streamer, FindsNoDisplayOnLinux) {
    EXPECT_TRUE(windows_displays().empty());
    EXPECT_EQ(windows_input_desktop(), std::nullopt);
    EXPECT_EQ(ScreenStreamer().start([](VideoFrame) { return true; }, 1, 30, 1'000'000),
              network_error("esa pantalla ya no está"));
}

} // namespace
} // namespace qn::test

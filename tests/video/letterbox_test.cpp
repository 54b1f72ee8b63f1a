/*
 * Checks where a frame lands when it is scaled to fit a panel and centred.
 */
#include "client/src/win/plain/letterbox.h"

#include <gtest/gtest.h>

namespace qn::test {
namespace {

TEST(Letterbox, FitsAndCentresAnyFrame) {
    struct Case {
        yuv::Size frame, panel;
        yuv::Rect place;
    };
    // 1280x1024 becomes 1350x1080, leaving (1920 - 1350) / 2 = 285 on each side. An empty frame
    // counts as square, and an extremely wide one shrinks to no height.
    for (auto [frame, panel, place] :
         {Case{{1280, 1024}, {1920, 1080}, {285, 0, 1635, 1080}}, Case{{1920, 1080}, {1000, 1000}, {0, 218, 1000, 781}},
          Case{{640, 360}, {1280, 720}, {0, 0, 1280, 720}}, Case{{0, 0}, {300, 200}, {50, 0, 250, 200}},
          Case{{UINT32_MAX, 1}, {300, 200}, {0, 100, 300, 100}}})
        EXPECT_EQ(win::letterbox(frame, panel), place) << frame.width << "x" << frame.height;
}

} // namespace
} // namespace qn::test

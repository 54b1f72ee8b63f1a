#include <cmath>

#include "client/src/win/plain/input_units.h"
#include "client/src/win/plain/scancodes.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

using namespace win;

TEST(AbsolutePosition, StaysOnItsDisplayWhereverThatLies) {
    constexpr Area main{0, 0, 1920, 1080}, right{1920, 0, 1920, 1080}, above_left{-1920, -200, 1920, 1080};
    constexpr Area with_right{0, 0, 3840, 1080}, with_left{-1920, -200, 3840, 1280};
    struct Case {
        float x, y;
        Area display, screen;
        AbsolutePosition expected;
    };
    for (auto [x, y, display, screen, expected] : {
             Case{1, 0.5, main, main, {65535, 32768}},
             Case{0, 1, right, with_right, {32776, 65535}},
             Case{0, 0, above_left, with_left, {0, 0}},
             Case{1, 1, above_left, with_left, {32759, 55287}},
             Case{0, 0, main, with_left, {32776, 10248}},
             Case{7, -0.5, main, with_left, {65535, 10248}},
             Case{NAN, INFINITY, right, with_right, {32776, 65535}},
             Case{1, 0, {0, 0, 2, 2}, {0, 0, 0, 1}, {65535, 0}},
         }) {
        auto position = absolute_position(x, y, display, screen);
        EXPECT_EQ(position, expected) << x << "," << y << " gave " << position.x << "," << position.y;
    }
}

TEST(ScrollRemainder, SendsWholeStepsAndCarriesTheRest) {
    ScrollRemainder remainder;
    EXPECT_EQ(remainder.add(40, 10), (WheelSteps{-120, 30}));
    EXPECT_EQ(remainder.add(0.2F, 0.2F), (WheelSteps{0, 0}));
    EXPECT_EQ(remainder.add(0.2F, 0.2F), (WheelSteps{-1, 1}));
    EXPECT_EQ(remainder.add(0.3F, -0.3F), (WheelSteps{-1, 0}));
}

TEST(ScrollRemainder, OutlivesAbsurdAmounts) {
    for (float amount : {NAN, INFINITY, -INFINITY, 3e38F}) {
        ScrollRemainder remainder;
        remainder.add(0.2F, 0.2F);
        EXPECT_EQ(remainder.add(amount, 40), WheelSteps()) << amount;
        EXPECT_EQ(remainder.add(40, amount), WheelSteps()) << amount;
        EXPECT_EQ(remainder.add(0.2F, 0.2F), (WheelSteps{-1, 1})) << amount;
    }
    ScrollRemainder remainder;
    EXPECT_EQ(remainder.add(1e20F, 1e20F), (WheelSteps{INT32_MIN, INT32_MAX}));
    EXPECT_EQ(remainder.add(1, 1), (WheelSteps{-3, 3}));
}

TEST(ScanCodes, ThePrefixTellsKeysApart) {
    struct Case {
        std::uint16_t scan, plain, extended;
    };
    for (auto [scan, plain, extended] :
         {Case{0x1E, 0x04, 0}, Case{0x1D, 0xE0, 0xE4}, Case{0x1C, 0x28, 0x58}, Case{0x45, 0x48, 0x53},
          Case{0x37, 0x55, 0x46}, Case{0x4B, 0x5C, 0x50}, Case{0x20, 0x07, 0x7F}, Case{0, 0, 0}, Case{0x11E, 0, 0}}) {
        EXPECT_EQ(hid_from_windows_scancode(scan, false), plain) << scan;
        EXPECT_EQ(hid_from_windows_scancode(scan, true), extended) << scan;
    }
}

TEST(ScanCodes, EveryKeyComesBackAsItself) {
    int keys = 0;
    for (std::uint16_t hid = 0; hid < 0x200; ++hid) {
        if (auto scan = scancode_from_hid(hid)) {
            EXPECT_EQ(hid_from_windows_scancode(scan->code, scan->extended), hid);
            ++keys;
        }
    }
    EXPECT_EQ(keys, 126);
}

} // namespace
} // namespace qn::test

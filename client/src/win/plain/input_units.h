// From the viewer's fractions and scroll amounts to the units that Windows takes for the mouse.
// Single precision throughout, as the amounts arrive.
#pragma once

#include <cstdint>

namespace qn::win {

/// In desktop pixels.
struct Area {
    std::int32_t left, top, width, height;
};

/// 0 to 65535 span the whole virtual screen, from its first pixel to its last.
struct AbsolutePosition {
    std::int32_t x, y;

    bool operator==(const AbsolutePosition&) const = default;
};

/// The fractions 0 and 1 are the display's first and last pixel, and no fraction leaves the display.
AbsolutePosition absolute_position(float x, float y, Area display, Area virtual_screen);

/// 120 make one notch of a wheel.
struct WheelSteps {
    std::int32_t horizontal, vertical;

    bool operator==(const WheelSteps&) const = default;
};

/// Carries what is less than one step over to the next event, so that slow scrolling still moves.
class ScrollRemainder {
public:
    WheelSteps add(float dx, float dy);

private:
    float horizontal_ = 0, vertical_ = 0;
};

} // namespace qn::win

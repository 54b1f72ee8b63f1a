#include "client/src/win/plain/input_units.h"

#include <algorithm>
#include <cmath>

#include "base/src/utility.h"

namespace qn::win {

namespace {

constexpr float last_absolute = 65535;
constexpr float steps_per_notch = 120;
constexpr float scroll_per_notch = 40;

float pixel_at(float fraction, std::int32_t first, std::int32_t count) {
    float inside = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0F, 1.0F);
    return static_cast<float>(first) + inside * static_cast<float>(count - 1);
}

std::int32_t to_absolute(float pixel, std::int32_t first, std::int32_t count) {
    auto last = static_cast<float>(std::max(count, 2) - 1);
    return saturate<std::int32_t>(std::round((pixel - static_cast<float>(first)) * last_absolute / last));
}

} // namespace

AbsolutePosition absolute_position(float x, float y, Area display, Area virtual_screen) {
    return {to_absolute(pixel_at(x, display.left, display.width), virtual_screen.left, virtual_screen.width),
            to_absolute(pixel_at(y, display.top, display.height), virtual_screen.top, virtual_screen.height)};
}

WheelSteps ScrollRemainder::add(float dx, float dy) {
    // Windows counts the horizontal wheel the other way round.
    float horizontal = horizontal_ - dx * steps_per_notch / scroll_per_notch;
    float vertical = vertical_ + dy * steps_per_notch / scroll_per_notch;
    // Once in the remainder, such an amount would spoil every later event.
    if (!std::isfinite(horizontal) || !std::isfinite(vertical))
        return {};
    horizontal_ = horizontal - std::trunc(horizontal);
    vertical_ = vertical - std::trunc(vertical);
    return {saturate<std::int32_t>(horizontal), saturate<std::int32_t>(vertical)};
}

} // namespace qn::win

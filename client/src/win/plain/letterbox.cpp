#include "client/src/win/plain/letterbox.h"

#include <algorithm>
#include <cmath>

#include "base/src/utility.h"

namespace qn::win {

yuv::Rect letterbox(yuv::Size frame, yuv::Size panel) {
    double frame_width = std::max(frame.width, 1u), frame_height = std::max(frame.height, 1u);
    double scale = std::min(panel.width / frame_width, panel.height / frame_height);
    auto width = saturate<std::int32_t>(std::round(frame_width * scale));
    auto height = saturate<std::int32_t>(std::round(frame_height * scale));
    auto all = yuv::whole(panel);
    auto left = (all.right - width) / 2, top = (all.bottom - height) / 2;
    return {left, top, left + width, top + height};
}

} // namespace qn::win

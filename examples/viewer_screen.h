// Where the viewer app shows the host's frames: on Windows in a window, elsewhere as a line for each.
#pragma once

#include <functional>

#include "console.h"

namespace example {

/// Takes one frame at a time, on any thread. False asks for a keyframe.
using ViewerScreen = std::function<bool(const qn_client::VideoFrame&)>;

ViewerScreen open_viewer_screen();

} // namespace example

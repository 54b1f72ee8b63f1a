// Where the viewer app shows the host's frames: as a line for each, or, as the tree builds it for Windows, on the test
// kit's stand-in for a WinUI panel.
#pragma once

#include <functional>

#include "console.h"

namespace example {

/// Takes one frame at a time, on any thread. False asks for a keyframe.
using ViewerScreen = std::function<bool(const qn_client::VideoFrame&)>;

ViewerScreen open_viewer_screen();

} // namespace example

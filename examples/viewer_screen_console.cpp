/*
 * Prints a line per frame and never asks for a keyframe.
 */
#include "viewer_screen.h"

namespace example {

ViewerScreen open_viewer_screen() {
    return [](const qn_client::VideoFrame& frame) {
        say_frame(frame);
        return true;
    };
}

} // namespace example

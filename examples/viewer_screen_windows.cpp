#include "viewer_screen.h"

#include "testkit/win/panel.h"

namespace example {

ViewerScreen open_viewer_screen() {
    constexpr LONG left = 640, top = 160, width = 640, height = 400;

    // A real app passes the native pointer of its WinUI SwapChainPanel, and calls `resize` when that changes size.
    auto panel = qn::testkit::make_fake<qn::testkit::Panel>(RECT{left, top, left + width, top + height});
    qn_client::VideoRenderer renderer;
    renderer.attach(panel->native(), width, height);
    say("panel", left, top, width, height);

    return [panel, renderer, size = std::pair(0U, 0U)](const qn_client::VideoFrame& frame) mutable {
        bool shown = renderer.render(frame);
        if (std::pair now(frame.width, frame.height); shown && std::exchange(size, now) != now)
            say("showing", frame.width, frame.height);
        return shown;
    };
}

} // namespace example

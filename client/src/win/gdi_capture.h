// Copies a display through GDI, for where desktop duplication is not available.
// It lives on the capture thread.
#pragma once

#include "base/src/clock.h"
#include "base/src/utility.h"
#include "client/src/win/d3d.h"
#include "client/src/win/displays.h"

namespace qn::win::capture {

class GdiCapture {
public:
    static WinResult<GdiCapture> create(const DisplayRecord& display);

    GdiCapture(GdiCapture&&) = default;
    ~GdiCapture();

    /// Puts the display, with the cursor, into a BGRA texture of its size. GDI cannot tell whether anything changed,
    /// so it is asked only about 30 times a second: false when the next turn does not come within `wait`.
    /// Fails with `DXGI_ERROR_MODE_CHANGE_IN_PROGRESS` once the display has `moved`.
    WinResult<bool> grab(Duration wait, const d3d::Device& d3d, const d3d::Texture& target);

    /// True when the display no longer has the size and place that it had when the capture began.
    bool moved() const { return moved_; }

private:
    explicit GdiCapture(const RECT& display) : display_(display) {}

    int width() const { return display_.right - display_.left; }
    int height() const { return display_.bottom - display_.top; }

    bool wait_for_turn(Duration wait);
    WinResult<> check_place();
    WinResult<> copy_screen();

    RECT display_;
    HMONITOR monitor_ = nullptr;
    RECT placed_{}; ///< where the system had the display at first, in this thread's pixels
    bool moved_ = false;
    Owned<HDC__, DeleteDC> canvas_;
    Owned<HBITMAP__, DeleteObject> bitmap_;
    HGDIOBJ previous_bitmap_ = nullptr;
    void* pixels_ = nullptr;
    Instant next_grab_ = Clock::now();
};

} // namespace qn::win::capture

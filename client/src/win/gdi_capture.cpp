#include "client/src/win/gdi_capture.h"

#include "client/src/win/cursor.h"
#include "client/src/win/sleep.h"

namespace qn::win::capture {

namespace {

constexpr auto grab_interval = 33ms;
constexpr int bytes_per_pixel = 4;

void release_screen(HDC screen) {
    ReleaseDC(nullptr, screen);
}

} // namespace

WinResult<GdiCapture> GdiCapture::create(const DisplayRecord& display) {
    GdiCapture gdi(display.rect);
    gdi.monitor_ = MonitorFromRect(&display.rect, MONITOR_DEFAULTTONEAREST);
    MONITORINFO placement{.cbSize = sizeof placement};
    if (!GetMonitorInfoW(gdi.monitor_, &placement))
        return last_failure();
    gdi.placed_ = placement.rcMonitor;

    gdi.canvas_.reset(CreateCompatibleDC(nullptr));
    if (!gdi.canvas_)
        return last_failure();

    BITMAPINFO top_down{.bmiHeader = {.biSize = sizeof(BITMAPINFOHEADER),
                                      .biWidth = gdi.width(),
                                      .biHeight = -gdi.height(),
                                      .biPlanes = 1,
                                      .biBitCount = 8 * bytes_per_pixel,
                                      .biCompression = BI_RGB}};
    gdi.bitmap_.reset(CreateDIBSection(gdi.canvas_.get(), &top_down, DIB_RGB_COLORS, &gdi.pixels_, nullptr, 0));
    if (!gdi.bitmap_)
        return last_failure();
    gdi.previous_bitmap_ = SelectObject(gdi.canvas_.get(), gdi.bitmap_.get());
    return gdi;
}

// A bitmap cannot be deleted while it is selected.
GdiCapture::~GdiCapture() {
    if (bitmap_)
        SelectObject(canvas_.get(), previous_bitmap_);
}

WinResult<bool> GdiCapture::grab(Duration wait, const d3d::Device& d3d, const d3d::Texture& target) {
    if (!wait_for_turn(wait))
        return false;
    QN_TRY(check_place());
    QN_TRY(copy_screen());
    if (auto cursor = cursor_info(display_))
        cursor->draw(canvas_.get());
    GdiFlush();
    d3d.context->UpdateSubresource(target.get(), 0, nullptr, pixels_, width() * bytes_per_pixel, 0);
    return true;
}

bool GdiCapture::wait_for_turn(Duration wait) {
    if (auto rest = next_grab_ - Clock::now(); rest > 0s)
        sleep_precisely(std::min(wait, rest));
    auto now = Clock::now();
    if (now < next_grab_)
        return false;
    next_grab_ = now + grab_interval;
    return true;
}

// After a change of mode or layout the old rectangle holds part of the display, or part of its neighbour. A quarter
// turn swaps the sides; GDI sees the desktop upright, so a half turn changes nothing here. The handle of a display
// may lapse with a change of layout, which counts as moved. Asking is cheap next to copying the display.
WinResult<> GdiCapture::check_place() {
    MONITORINFO placement{.cbSize = sizeof placement};
    moved_ = !GetMonitorInfoW(monitor_, &placement) || !EqualRect(&placement.rcMonitor, &placed_);
    if (moved_)
        return failure(DXGI_ERROR_MODE_CHANGE_IN_PROGRESS);
    return {};
}

WinResult<> GdiCapture::copy_screen() {
    constexpr DWORD with_layered_windows = SRCCOPY | CAPTUREBLT;
    Owned<HDC__, release_screen> screen(GetDC(nullptr));
    if (!BitBlt(canvas_.get(), 0, 0, width(), height(), screen.get(), display_.left, display_.top,
                with_layered_windows))
        return last_failure();
    return {};
}

} // namespace qn::win::capture

// The latest image of one display, cursor included, as a BGRA texture: by desktop duplication where that works,
// and by GDI elsewhere. It lives on the capture thread, and sees that thread's desktop.
#pragma once

#include "client/src/win/gdi_capture.h"

#include <dxgi1_2.h>

namespace qn::win::capture {

class CaptureSource {
public:
    static WinResult<CaptureSource> open(const DisplayRecord& display);

    /// True when a new image came within `wait`. After an error the next call tries afresh, if it `can_go_on`.
    WinResult<bool> capture(std::chrono::milliseconds wait);

    /// False after the device was lost, or when the display took another size or place or was turned: only a new
    /// source captures it then.
    bool can_go_on(const WindowsError& error) const;

    /// For after a switch of desktops: a duplication belongs to the one on which it was made.
    void drop_duplication() { duplication_ = nullptr; }

    bool is_gdi() const { return gdi_.has_value(); }
    const d3d::Device& device() const { return d3d_; }
    const d3d::Texture& texture() const { return capture_texture_; }

private:
    CaptureSource(DisplayRecord display, d3d::Device d3d) : display_(std::move(display)), d3d_(std::move(d3d)) {}

    static WinResult<CaptureSource> open_duplication(const DisplayRecord& display);
    static WinResult<CaptureSource> open_gdi(const DisplayRecord& display);

    WinResult<d3d::Texture> create_texture(UINT bind_flags, UINT misc_flags) const;
    WinResult<> duplicate_output();
    WinResult<> switch_to_gdi();
    WinResult<> reconnect();
    WinResult<bool> acquire_frame(std::chrono::milliseconds wait);
    WinResult<> check_unturned();
    WinResult<> check_size(const d3d::Texture& image);
    std::unexpected<WindowsError> display_changed();
    void draw_cursor();

    DisplayRecord display_;
    d3d::Device d3d_;
    d3d::Texture copy_texture_; ///< the duplicated image without the cursor, for when only the cursor moves
    d3d::Texture capture_texture_;
    Com<IDXGIOutputDuplication> duplication_;
    std::optional<GdiCapture> gdi_; ///< once there, it stays
    bool display_changed_ = false;
};

} // namespace qn::win::capture

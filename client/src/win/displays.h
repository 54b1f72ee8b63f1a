// The displays of this computer, with the ids and names that the app and the viewer know them by.
// Any thread may ask; each call looks afresh, and its rectangles follow that thread's DPI awareness.
#pragma once

#include <optional>
#include <vector>

#include "client/src/win/com.h"

#include <dxgi.h>

namespace qn::win {

/// A computer with no DXGI output on its desktop has one display without device name, adapter and output.
struct DisplayRecord {
    std::string name;
    std::wstring device_name; ///< as the display-settings calls take it
    RECT rect;                ///< on the desktop
    Com<IDXGIAdapter1> adapter;
    Com<IDXGIOutput> output;
    std::uint32_t id;
    bool rotated;

    bool primary() const { return rect.left == 0 && rect.top == 0; }
    std::uint32_t width() const { return static_cast<std::uint32_t>(std::int64_t{rect.right} - rect.left); }
    std::uint32_t height() const { return static_cast<std::uint32_t>(std::int64_t{rect.bottom} - rect.top); }
};

/// The main display first, then from left to right and from top to bottom.
WinResult<std::vector<DisplayRecord>> list_displays();

/// Nothing when the display is gone, or when the displays cannot be listed.
std::optional<RECT> find_display(std::uint32_t id);

} // namespace qn::win

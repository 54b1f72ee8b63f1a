// The mouse cursor, which neither desktop duplication nor GDI includes in a captured image.
// It is read from the calling thread's desktop.
#pragma once

#include <optional>

#include <windows.h>

namespace qn::win::capture {

struct Cursor {
    HCURSOR handle; ///< the system's; never destroyed here
    int x, y;       ///< the top-left corner of its image, relative to the display

    void draw(HDC canvas) const { DrawIconEx(canvas, x, y, handle, 0, 0, 0, nullptr, DI_NORMAL); }
};

/// Nothing when the cursor is hidden or on another display.
std::optional<Cursor> cursor_info(const RECT& display);

} // namespace qn::win::capture

#include "client/src/win/cursor.h"

#include "base/src/utility.h"

namespace qn::win::capture {

namespace {

constexpr int largest_cursor_pixels = 64;

std::optional<POINT> hotspot_of(HCURSOR cursor) {
    ICONINFO icon{};
    if (!GetIconInfo(cursor, &icon))
        return std::nullopt;
    Owned<HBITMAP__, DeleteObject> mask(icon.hbmMask), colour(icon.hbmColor);
    return POINT{static_cast<LONG>(icon.xHotspot), static_cast<LONG>(icon.yHotspot)};
}

} // namespace

std::optional<Cursor> cursor_info(const RECT& display) {
    CURSORINFO info{.cbSize = sizeof info};
    if (!GetCursorInfo(&info) || !(info.flags & CURSOR_SHOWING) || !info.hCursor)
        return std::nullopt;
    auto hotspot = hotspot_of(info.hCursor);
    if (!hotspot)
        return std::nullopt;

    int x = info.ptScreenPos.x - hotspot->x - display.left;
    int y = info.ptScreenPos.y - hotspot->y - display.top;
    if (x > display.right - display.left || y > display.bottom - display.top || x < -largest_cursor_pixels ||
        y < -largest_cursor_pixels)
        return std::nullopt;
    return Cursor{info.hCursor, x, y};
}

} // namespace qn::win::capture

// Steers the library around what Wine with DXVK lacks or gets wrong, from outside the library.
// The shims act on the whole process, for the rest of its life.
#pragma once

#include <windows.h>

namespace qn::testkit {

/// DXVK's video processor reports success and draws wrongly. After this no device offers one, so converters take
/// their CPU road.
void hide_video_processor();

/// Wine has no swap chains for composition, nor composition surfaces. After this each swap chain is made for `window`
/// instead, and surfaces are as `compose_surfaces_into` makes them.
void compose_into(HWND window);

} // namespace qn::testkit

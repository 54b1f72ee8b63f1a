// The display functions that the app calls, on its own threads.
// On Linux they answer as on a computer without displays.
#pragma once

#include <optional>

#include "client/src/core_error.h"
#include "proto/src/records.h"

namespace qn {

/// The main display first.
std::vector<DisplayInfo> windows_displays();

/// The name of the desktop that receives input now, such as "Default" or "Winlogon".
std::optional<std::string> windows_input_desktop();

/// The display with its new size, or nothing when it already was in the best mode. The change is not saved.
CoreResult<std::optional<DisplayInfo>> windows_set_resolution(std::uint32_t display_id, std::uint32_t width,
                                                              std::uint32_t height);
CoreResult<> windows_restore_resolution(std::uint32_t display_id);

/// False when the display already is the main one.
CoreResult<bool> windows_make_primary(std::uint32_t display_id);
std::optional<std::uint32_t> windows_virtual_display();

namespace win {

/// What the user is told about an id that no display has.
constexpr auto display_gone = "esa pantalla ya no está";

/// The sizes that a display can take, in the system's order. Empty when it is gone or cannot change.
std::vector<Resolution> display_sizes(std::uint32_t display_id);

} // namespace win

} // namespace qn

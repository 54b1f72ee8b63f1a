// Which mode a display should take, how the displays are laid out around a new main one, and what the user is told
// when that fails. Runs on the caller's thread, and keeps nothing between calls.
#pragma once

#include <span>

#include "client/src/core_error.h"
#include "client/src/win/plain/display_settings.h"

namespace qn::win::mode {

CoreResult<DeviceName> gdi_device_of(DisplaySettings& settings, std::uint32_t display_id);

/// The modes worth offering: each size once, in the system's order, at its highest refresh rate.
std::vector<Mode> list_modes(DisplaySettings& settings, const DeviceName& device);

/// The largest mode that fits into `wanted` without straying far from its shape; when none fits, the smallest of
/// those closest to its shape. `modes` must not be empty.
const Mode& best_mode(std::span<const Mode> modes, Resolution wanted);

CoreResult<std::optional<DisplayInfo>> set_resolution(DisplaySettings& settings, std::uint32_t display_id,
                                                      Resolution wanted);
CoreResult<> restore_resolution(DisplaySettings& settings, std::uint32_t display_id);
CoreResult<bool> make_primary(DisplaySettings& settings, std::uint32_t display_id);
std::optional<std::uint32_t> virtual_display(DisplaySettings& settings);

} // namespace qn::win::mode

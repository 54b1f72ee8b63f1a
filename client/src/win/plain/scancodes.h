// Keys travel as USB HID usages, which depend on no keyboard layout. Windows knows them by their scan codes.
// Usable from any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace qn {

/// For the Windows app: the HID usage of a key event, 0 when unknown.
std::uint16_t hid_from_windows_scancode(std::uint16_t scan_code, bool extended);

namespace win {

struct ScanCode {
    std::uint16_t code; ///< of set 1
    bool extended;      ///< has the E0 prefix

    bool operator==(const ScanCode&) const = default;
};

/// Pause has no scan code that Windows would accept back.
constexpr std::uint16_t hid_pause = 0x48;

std::optional<ScanCode> scancode_from_hid(std::uint16_t hid);

} // namespace win

} // namespace qn

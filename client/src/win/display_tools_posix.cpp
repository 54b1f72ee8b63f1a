#include "client/src/win/display_tools.h"

namespace qn {

CoreResult<std::optional<DisplayInfo>> windows_set_resolution(std::uint32_t, std::uint32_t, std::uint32_t) {
    return invalid_argument(win::display_gone);
}

CoreResult<> windows_restore_resolution(std::uint32_t) {
    return invalid_argument(win::display_gone);
}

CoreResult<bool> windows_make_primary(std::uint32_t) {
    return invalid_argument(win::display_gone);
}

std::optional<std::uint32_t> windows_virtual_display() {
    return std::nullopt;
}

std::vector<Resolution> win::display_sizes(std::uint32_t) {
    return {};
}

} // namespace qn

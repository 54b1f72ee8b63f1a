#include "client/src/win/display_tools.h"

namespace qn {

std::vector<DisplayInfo> windows_displays() {
    return {};
}

std::optional<std::string> windows_input_desktop() {
    return std::nullopt;
}

} // namespace qn

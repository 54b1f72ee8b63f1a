#include "client/src/win/desktop.h"

#include <windows.h>

#include "base/src/clock.h"
#include "base/src/log.h"
#include "base/src/utility.h"
#include "base/src/wide.h"
#include "client/src/win/display_tools.h"

namespace qn::win::desktop {

namespace {

constexpr log::Target logger{"qn_client::win::desktop"};
constexpr auto check_interval = 200ms;

using Desktop = Owned<HDESK__, CloseDesktop>;

// Plain handles, since nothing is destroyed when a thread ends.
struct Follower {
    HDESK first = nullptr;
    HDESK followed = nullptr;
    std::optional<Instant> last_check;
};

constinit thread_local Follower follower;

std::optional<std::string> name_of(HDESK desktop) {
    std::array<wchar_t, 128> units{};
    if (!desktop || !GetUserObjectInformationW(desktop, UOI_NAME, units.data(), sizeof units, nullptr))
        return std::nullopt;
    std::wstring_view wide(units.data(), wcsnlen(units.data(), units.size()));
    auto name = narrow(wide);
    if (widen(name) != wide)
        return std::nullopt;
    return name;
}

} // namespace

bool follow_input_desktop(bool force) {
    auto now = Clock::now();
    if (!force && follower.last_check && now - *follower.last_check < check_interval)
        return false;
    follower.last_check = now;

    Desktop input(OpenInputDesktop(0, FALSE, GENERIC_ALL));
    HDESK current = GetThreadDesktop(GetCurrentThreadId());
    auto name = name_of(input.get());
    if (!name || name == name_of(current) || !SetThreadDesktop(input.get()))
        return false;

    logger.info("following the input desktop", log::field("desktop", *name));
    Desktop previous(std::exchange(follower.followed, input.release()));
    if (!previous)
        follower.first = current;
    return true;
}

void stop_following() {
    if (Desktop followed{std::exchange(follower.followed, nullptr)})
        SetThreadDesktop(follower.first);
}

void use_physical_pixels() {
    SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

} // namespace qn::win::desktop

std::optional<std::string> qn::windows_input_desktop() {
    win::desktop::Desktop input(OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS));
    return win::desktop::name_of(input.get());
}

#include "client/src/win/sleep.h"

#include <windows.h>

#include "base/src/utility.h"

namespace qn::win {

void sleep_precisely(Duration pause) {
    constexpr DWORD high_resolution = 0x2; // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, since Windows 10 1803
    Owned<void, CloseHandle> timer(CreateWaitableTimerExW(nullptr, nullptr, high_resolution, TIMER_ALL_ACCESS));
    LARGE_INTEGER from_now{.QuadPart = -(pause / 100ns)};
    if (timer && SetWaitableTimer(timer.get(), &from_now, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer.get(), INFINITE);
    else
        Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(pause).count()));
}

} // namespace qn::win

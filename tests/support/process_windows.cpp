/*
 * Sets variables, and counts the process's threads and handles, through Win32 calls.
 */
#include "tests/support/helpers.h"

#include <windows.h>

#include <tlhelp32.h>

namespace qn::test {

void EnvironmentVariable::set(const char* value) const {
    // A null value removes the variable.
    SetEnvironmentVariableA(name_, value);
}

std::size_t thread_count() {
    // The snapshot holds the threads of the whole system, hence the filter by process id below.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 thread{.dwSize = sizeof thread};
    std::size_t count = 0;
    for (bool more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread))
        count += thread.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

// Wine's GetProcessHandleCount always says 0, so the low handle values are probed one by one.
std::size_t handle_count() {
    std::size_t count = 0;
    DWORD flags = 0;
    // Handle values are multiples of 4, so this probes 4095 of them and misses handles from 0x4000
    // on.
    for (std::uintptr_t handle = 4; handle < 0x4000; handle += 4)
        count += GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags) != 0;
    return count;
}

} // namespace qn::test

#include "base/src/thread.h"

#include <windows.h>

#include "base/src/wide.h"

namespace qn::detail {

void name_this_thread(const std::string& name) {
    // Looked up, since the first releases of Windows 10 lack it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    auto* found = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription"));
    if (found)
        reinterpret_cast<SetDescription>(found)(GetCurrentThread(), widen(name).c_str());
}

void keep_library_loaded() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&keep_library_loaded), &module);
}

} // namespace qn::detail

#include "client/src/win/com.h"

#include <oleauto.h>

#include "base/src/utility.h"
#include "base/src/wide.h"
#include "client/src/core_error.h"

// MinGW has no header for this interface.
struct IRestrictedErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error, BSTR* restricted_description,
                                                      BSTR* capability_sid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) = 0;

protected:
    ~IRestrictedErrorInfo() = default;
};
__CRT_UUID_DECL(IRestrictedErrorInfo, 0x82ba7092, 0x4c88, 0x427d, 0xa7, 0xbc, 0x16, 0xdd, 0x93, 0xfe, 0xb6, 0x7e)

namespace qn::win {

namespace {

struct SystemString {
    SystemString() = default;
    SystemString(const SystemString&) = delete;
    ~SystemString() { SysFreeString(units); }

    std::string text() const { return narrow({units, SysStringLen(units)}); }

    BSTR units = nullptr;
};

std::string description_of(const Com<IErrorInfo>& info) {
    if (auto restricted = info.try_query<IRestrictedErrorInfo>()) {
        SystemString general, specific, capability;
        HRESULT code = S_OK;
        restricted->GetErrorDetails(&general.units, &code, &specific.units, &capability.units);
        for (const auto& text : {specific.text(), general.text()})
            if (!text.empty())
                return text;
    }
    SystemString description;
    info->GetDescription(&description.units);
    return description.text();
}

std::string system_message(HRESULT code) {
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
    HMODULE table = code & FACILITY_NT_BIT ? GetModuleHandleW(L"ntdll.dll") : nullptr;
    flags |= table ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;

    wchar_t* units = nullptr;
    auto length =
        FormatMessageW(flags, table, code & ~FACILITY_NT_BIT, 0, reinterpret_cast<wchar_t*>(&units), 0, nullptr);
    Owned<wchar_t, LocalFree> owner(units);
    return narrow({units, length});
}

std::string error_text(HRESULT code) {
    Com<IErrorInfo> info;
    GetErrorInfo(0, info.put());
    auto description = info ? description_of(info) : system_message(code);
    description.erase(description.find_last_not_of(" \t\r\n") + 1);

    auto number = fmt::format("0x{:08X}", static_cast<std::uint32_t>(code));
    return description.empty() ? number : fmt::format("{} ({})", description, number);
}

} // namespace

WindowsError::WindowsError(HRESULT code) : code_(code), text_(error_text(code)) {}

std::unexpected<WindowsError> last_failure() {
    // GDI may fail without setting a code, which would read as "The operation completed successfully".
    auto code = GetLastError();
    return failure(code == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(code));
}

} // namespace qn::win

qn::CoreError qn::CoreError::from_windows_error(const win::WindowsError& error) {
    return {Kind::Network, error.text()};
}

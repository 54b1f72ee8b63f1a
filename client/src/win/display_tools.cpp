#include "client/src/win/display_tools.h"

#include "base/src/wide.h"
#include "client/src/win/displays.h"
#include "client/src/win/plain/mode.h"

namespace qn {

namespace {

using win::DeviceName;
using win::Mode;

template <std::size_t size>
std::wstring text_in(const WCHAR (&field)[size]) {
    return {field, wcsnlen(field, size)};
}

std::optional<Mode> read_mode(const DeviceName& device, DWORD number) {
    DEVMODEW record{.dmSize = sizeof record};
    if (!EnumDisplaySettingsW(device.c_str(), number, &record))
        return std::nullopt;
    return Mode{{record.dmPelsWidth, record.dmPelsHeight}, record.dmBitsPerPel, record.dmDisplayFrequency, record};
}

class WindowsSettings final : public win::DisplaySettings {
public:
    Result<std::vector<Display>> displays() override {
        auto records = win::list_displays();
        if (!records)
            return fail(records.error().text());
        std::vector<Display> list;
        for (const auto& record : *records)
            list.push_back({record.id, record.device_name, record.width(), record.primary()});
        return list;
    }

    std::vector<Device> devices() override {
        std::vector<Device> list;
        for (DWORD index = 0;; ++index) {
            DISPLAY_DEVICEW device{.cb = sizeof device};
            if (!EnumDisplayDevicesW(nullptr, index, &device, 0))
                return list;
            list.push_back({text_in(device.DeviceName), narrow(text_in(device.DeviceString))});
        }
    }

    std::vector<Mode> modes(const DeviceName& device) override {
        std::vector<Mode> list;
        for (DWORD number = 0; auto mode = read_mode(device, number); ++number)
            list.push_back(*mode);
        return list;
    }

    std::optional<Mode> current_mode(const DeviceName& device) override {
        return read_mode(device, ENUM_CURRENT_SETTINGS);
    }

    int switch_temporarily(const DeviceName& device, const Mode& mode) override {
        auto record = std::any_cast<DEVMODEW>(mode.record);
        record.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
        return ChangeDisplaySettingsExW(device.c_str(), &record, nullptr, CDS_FULLSCREEN, nullptr);
    }

    int restore_saved_mode(const DeviceName& device) override {
        return ChangeDisplaySettingsExW(device.c_str(), nullptr, nullptr, 0, nullptr);
    }

    int save_position(const DeviceName& device, const Mode& current, std::uint32_t left, bool primary) override {
        auto record = std::any_cast<DEVMODEW>(current.record);
        record.dmPosition = {static_cast<LONG>(left), 0};
        record.dmFields = DM_POSITION;
        DWORD flags = CDS_UPDATEREGISTRY | CDS_NORESET | (primary ? CDS_SET_PRIMARY : 0);
        return ChangeDisplaySettingsExW(device.c_str(), &record, nullptr, flags, nullptr);
    }

    int apply_saved_layout() override { return ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr); }
};

constinit WindowsSettings settings;

} // namespace

CoreResult<std::optional<DisplayInfo>> windows_set_resolution(std::uint32_t display_id, std::uint32_t width,
                                                              std::uint32_t height) {
    return win::mode::set_resolution(settings, display_id, {width, height});
}

CoreResult<> windows_restore_resolution(std::uint32_t display_id) {
    return win::mode::restore_resolution(settings, display_id);
}

CoreResult<bool> windows_make_primary(std::uint32_t display_id) {
    return win::mode::make_primary(settings, display_id);
}

std::optional<std::uint32_t> windows_virtual_display() {
    return win::mode::virtual_display(settings);
}

std::vector<Resolution> win::display_sizes(std::uint32_t display_id) {
    std::vector<Resolution> sizes;
    if (auto device = mode::gdi_device_of(settings, display_id))
        for (const auto& offered : mode::list_modes(settings, *device))
            sizes.push_back(offered.size);
    return sizes;
}

} // namespace qn

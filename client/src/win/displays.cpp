#include "client/src/win/displays.h"

#include <algorithm>

#include "client/src/win/desktop.h"
#include "client/src/win/display_tools.h"

namespace qn::win {

namespace {

constexpr std::uint32_t ids_per_adapter = 16;

// Detached outputs are counted too, so that unplugging one display does not renumber the others.
WinResult<> add_attached_outputs(std::vector<DisplayRecord>& displays, const Com<IDXGIAdapter1>& adapter,
                                 std::uint32_t first_id) {
    Com<IDXGIOutput> output;
    for (UINT index = 0; SUCCEEDED(adapter->EnumOutputs(index, output.put())) && output; ++index) {
        DXGI_OUTPUT_DESC description{};
        QN_CHECK(output->GetDesc(&description));
        if (!description.AttachedToDesktop)
            continue;
        const auto& name = description.DeviceName;
        displays.push_back({.device_name = std::wstring(name, wcsnlen(name, std::size(name))),
                            .rect = description.DesktopCoordinates,
                            .adapter = adapter,
                            .output = output,
                            .id = first_id + index,
                            .rotated = description.Rotation > DXGI_MODE_ROTATION_IDENTITY});
    }
    return {};
}

void add_whole_screen(std::vector<DisplayRecord>& displays) {
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (screen.right > 0 && screen.bottom > 0)
        displays.push_back({.rect = screen, .id = 1});
}

void sort_and_name(std::vector<DisplayRecord>& displays) {
    std::ranges::stable_sort(displays, {}, [](const DisplayRecord& display) {
        return std::tuple(!display.primary(), display.rect.left, display.rect.top);
    });
    for (int number = 1; auto& display : displays)
        display.name = fmt::format("Pantalla {}{}", number++, display.primary() ? " (principal)" : "");
}

} // namespace

WinResult<std::vector<DisplayRecord>> list_displays() {
    auto factory = QN_TRY(obtain<IDXGIFactory1>(CreateDXGIFactory1));
    std::vector<DisplayRecord> displays;
    Com<IDXGIAdapter1> adapter;
    for (UINT index = 0; SUCCEEDED(factory->EnumAdapters1(index, adapter.put())) && adapter; ++index)
        QN_TRY(add_attached_outputs(displays, adapter, index * ids_per_adapter + 1));
    if (displays.empty())
        add_whole_screen(displays);
    sort_and_name(displays);
    return displays;
}

std::optional<RECT> find_display(std::uint32_t id) {
    if (auto displays = list_displays())
        for (const auto& display : *displays)
            if (display.id == id)
                return display.rect;
    return std::nullopt;
}

} // namespace qn::win

std::vector<qn::DisplayInfo> qn::windows_displays() {
    win::desktop::use_physical_pixels();
    std::vector<DisplayInfo> offered;
    if (auto displays = win::list_displays())
        for (const auto& display : *displays)
            offered.push_back({display.id, display.name, display.width(), display.height()});
    return offered;
}

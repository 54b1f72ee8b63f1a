#include "client/src/win/plain/mode.h"

#include <algorithm>
#include <cmath>

#include "base/src/log.h"
#include "client/src/win/display_tools.h"

namespace qn::win::mode {

namespace {

using Display = DisplaySettings::Display;

constexpr log::Target logger{"qn_client::win::mode"};

constexpr std::uint32_t true_colour_bits = 32;
constexpr Resolution smallest_size{800, 600};

std::unexpected<CoreError> refusal(std::string_view what, int code) {
    return invalid_argument(fmt::format("{} (código {})", what, code));
}

/// The display with this id, then the others in their order.
CoreResult<std::vector<Display>> displays_led_by(DisplaySettings& settings, std::uint32_t display_id) {
    auto displays = QN_TRY(failing_as(CoreError::Kind::InvalidArgument, settings.displays()));
    auto chosen = std::ranges::find(displays, display_id, &Display::id);
    if (chosen == displays.end())
        return invalid_argument(display_gone);
    std::rotate(displays.begin(), chosen, chosen + 1);
    return displays;
}

bool fits_into(Resolution size, Resolution room) {
    return size.width <= room.width && size.height <= room.height;
}

/// How far the shape of `size` is from the wanted one, as a share of the latter, times `weight`.
/// A wish without width is infinitely far from every shape.
double distortion(Resolution size, Resolution wanted, double weight) {
    if (wanted.width == 0)
        return INFINITY;
    double ratio = static_cast<double>(wanted.width) / std::max(wanted.height, 1U);
    return weight * std::abs(static_cast<double>(size.width) / size.height - ratio) / ratio;
}

double area(Resolution size) {
    return static_cast<double>(size.width) * size.height;
}

double score(Resolution size, Resolution wanted) {
    constexpr double penalty_weight = 3, highest_penalty = 0.95;
    return (1 - std::min(distortion(size, wanted, penalty_weight), highest_penalty)) * area(size);
}

CoreResult<> save_position(DisplaySettings& settings, const Display& display, const Mode& current, std::uint32_t left,
                           bool primary) {
    if (int code = settings.save_position(display.device, current, left, primary))
        return refusal("Windows no ha aceptado la nueva disposición de pantallas", code);
    return {};
}

/// Saves the displays as one row, the first of them at the origin.
CoreResult<> save_row(DisplaySettings& settings, std::span<const Display> displays) {
    auto current_mode = [&](const Display& display) {
        return display.device.empty() ? std::nullopt : settings.current_mode(display.device);
    };
    // Moving only the others would leave the old main display in charge, and look like success.
    auto first_mode = current_mode(displays.front());
    if (!first_mode)
        return invalid_argument(display_gone);
    QN_TRY(save_position(settings, displays.front(), *first_mode, 0, true));

    auto left = displays.front().width;
    for (const auto& display : displays.subspan(1)) {
        if (auto current = current_mode(display)) {
            QN_TRY(save_position(settings, display, *current, left, false));
            left += current->size.width;
        }
    }
    return {};
}

} // namespace

CoreResult<DeviceName> gdi_device_of(DisplaySettings& settings, std::uint32_t display_id) {
    auto device = QN_TRY(displays_led_by(settings, display_id)).front().device;
    if (device.empty())
        return invalid_argument("esta pantalla no permite cambiar la resolución");
    return device;
}

std::vector<Mode> list_modes(DisplaySettings& settings, const DeviceName& device) {
    std::vector<Mode> kept;
    for (auto& mode : settings.modes(device)) {
        if (mode.bits_per_pixel != true_colour_bits || !fits_into(smallest_size, mode.size))
            continue;
        if (auto same = std::ranges::find(kept, mode.size, &Mode::size); same == kept.end())
            kept.push_back(std::move(mode));
        else if (mode.frequency > same->frequency)
            *same = std::move(mode);
    }
    return kept;
}

const Mode& best_mode(std::span<const Mode> modes, Resolution wanted) {
    const Mode* best = nullptr;
    for (const auto& mode : modes)
        if (fits_into(mode.size, wanted) && (!best || score(mode.size, wanted) >= score(best->size, wanted)))
            best = &mode;
    if (best)
        return *best;

    // Shapes are compared in steps of 5 %, so that the size decides between similar ones.
    constexpr double steps_per_whole = 20;
    return *std::ranges::min_element(modes, {}, [&](const Mode& mode) {
        return std::pair(std::round(distortion(mode.size, wanted, steps_per_whole)), area(mode.size));
    });
}

CoreResult<std::optional<DisplayInfo>> set_resolution(DisplaySettings& settings, std::uint32_t display_id,
                                                      Resolution wanted) {
    auto device = QN_TRY(gdi_device_of(settings, display_id));
    auto modes = list_modes(settings, device);
    if (modes.empty())
        return invalid_argument("esta pantalla no ofrece otras resoluciones");
    const auto& best = best_mode(modes, wanted);
    if (auto current = settings.current_mode(device); current && current->size == best.size)
        return std::nullopt;

    auto [width, height] = best.size;
    if (int code = settings.switch_temporarily(device, best))
        return refusal(fmt::format("Windows no ha aceptado {}×{}", width, height), code);
    logger.info("resolution changed for the viewer", log::field("display_id", display_id), log::field("w", width),
                log::field("h", height));
    return DisplayInfo{display_id, "", width, height};
}

CoreResult<> restore_resolution(DisplaySettings& settings, std::uint32_t display_id) {
    if (int code = settings.restore_saved_mode(QN_TRY(gdi_device_of(settings, display_id))))
        return refusal("Windows no ha restaurado la resolución", code);
    logger.info("resolution restored", log::field("display_id", display_id));
    return {};
}

CoreResult<bool> make_primary(DisplaySettings& settings, std::uint32_t display_id) {
    auto displays = QN_TRY(displays_led_by(settings, display_id));
    if (displays.front().primary)
        return false;
    QN_TRY(save_row(settings, displays));
    if (int code = settings.apply_saved_layout())
        return refusal("Windows no ha aplicado la nueva disposición de pantallas", code);
    logger.info("main display changed", log::field("display_id", display_id));
    return true;
}

std::optional<std::uint32_t> virtual_display(DisplaySettings& settings) {
    auto devices = settings.devices();
    for (const auto& display : settings.displays().value_or(std::vector<Display>()))
        for (const auto& device : devices)
            if (device.name == display.device && device.description.contains("Virtual Display Driver"))
                return display.id;
    return std::nullopt;
}

} // namespace qn::win::mode

// The system's display settings as plain values: what the display-mode tools read, and the changes they can ask for.
// Runs on the caller's thread; the system itself makes one change at a time.
#pragma once

#include <any>
#include <optional>

#include "base/src/error.h"
#include "proto/src/records.h"

namespace qn::win {

/// GDI's name for a display, such as `\\.\DISPLAY1`.
using DeviceName = std::wstring;

struct Mode {
    Resolution size;
    std::uint32_t bits_per_pixel, frequency;
    std::any record; ///< the system's own, to be handed back whole
};

class DisplaySettings {
public:
    struct Display {
        std::uint32_t id;
        DeviceName device; ///< empty when it has none
        std::uint32_t width;
        bool primary;
    };

    struct Device {
        DeviceName name;
        std::string description;
    };

    virtual ~DisplaySettings() = default;

    /// The main display first, then from left to right.
    virtual Result<std::vector<Display>> displays() = 0;
    virtual std::vector<Device> devices() = 0;
    virtual std::vector<Mode> modes(const DeviceName& device) = 0;
    virtual std::optional<Mode> current_mode(const DeviceName& device) = 0;

    // Each change gives 0, or the code with which it was refused.
    virtual int switch_temporarily(const DeviceName& device, const Mode& mode) = 0;
    virtual int restore_saved_mode(const DeviceName& device) = 0;
    /// Saves a place at the desktop's top edge, for `apply_saved_layout`.
    virtual int save_position(const DeviceName& device, const Mode& current, std::uint32_t left, bool primary) = 0;
    virtual int apply_saved_layout() = 0;
};

} // namespace qn::win

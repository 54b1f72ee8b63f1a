// Applies the viewer's mouse and keyboard to one display of this computer. Any thread may call it, but only one
// without windows can follow the input to the sign-in screen. The process must be per-monitor DPI aware.
#pragma once

#include <optional>

#include "base/src/locked.h"
#include "client/src/win/plain/input_units.h"
#include "proto/src/records.h"

namespace qn {

class InputInjector {
public:
    explicit InputInjector(std::uint32_t display_id) { set_display(display_id); }

    /// Ignores the event when the display is gone.
    void inject(InputEvent event);

    /// Also to be called after the displays were resized or rearranged.
    void set_display(std::uint32_t display_id);

private:
    struct State {
        win::ScrollRemainder scroll_remainder;
        std::uint32_t display_id;
        std::optional<win::Area> bounds;
    };

    Locked<State> state_;
};

} // namespace qn

// Applies the viewer's mouse and keyboard to one display of this computer. Any thread may call it.
#pragma once

#include "proto/src/records.h"

namespace qn {

class InputInjector {
public:
    explicit InputInjector(std::uint32_t display_id);

    void inject(InputEvent event);
    void set_display(std::uint32_t display_id);
};

} // namespace qn

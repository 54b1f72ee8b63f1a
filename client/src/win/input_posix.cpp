#include "client/src/win/input.h"

// Without a display there is nothing to apply input to.
namespace qn {

void InputInjector::inject(InputEvent) {}

void InputInjector::set_display(std::uint32_t) {}

} // namespace qn

#include "client/src/win/input.h"

// Without a display there is nothing to apply input to.
namespace qn {

InputInjector::InputInjector(std::uint32_t) {}

void InputInjector::inject(InputEvent) {}

void InputInjector::set_display(std::uint32_t) {}

} // namespace qn

// Unicode lower case, whatever the user's language, for sorting names. Usable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace qn::share {

std::string lower_case(std::string_view text);

} // namespace qn::share

#include "client/src/share/lower_case.h"

#include <windows.h>

#include "base/src/wide.h"

namespace qn::share {

std::string lower_case(std::string_view text) {
    auto wide = widen(text);
    // Windows maps one character to one, so it lacks the only letter whose lower case is two.
    for (std::size_t at = 0; (at = wide.find(L'\u0130', at)) != wide.npos;)
        wide.replace(at, 1, L"i\u0307");
    auto size = static_cast<int>(wide.size());
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), size, wide.data(), size, nullptr, nullptr, 0);
    return narrow(wide);
}

} // namespace qn::share

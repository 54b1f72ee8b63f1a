#include "client/src/share/lower_case.h"

#include <cstdlib>

#include <unicase.h>

#include "base/src/bytes.h"
#include "base/src/utility.h"

namespace qn::share {

std::string lower_case(std::string_view text) {
    std::size_t length = 0;
    Owned<std::uint8_t, free> lower(u8_tolower(bytes_of(text).data(), text.size(), nullptr, nullptr, nullptr, &length));
    return std::string(lower ? text_of({lower.get(), length}) : text);
}

} // namespace qn::share

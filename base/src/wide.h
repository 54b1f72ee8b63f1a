// Between the library's UTF-8 and the UTF-16 that Windows takes. Windows only.
// What does not convert becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace qn {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

} // namespace qn

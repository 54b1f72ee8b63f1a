// The name under which a file from the other computer is saved: one that stays in its folder, that Windows accepts,
// and that replaces nothing. Lengths are bytes of UTF-8. The functions that take a folder block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qn::files {

/// Follows the name of a file until the whole of it is on the disk.
constexpr auto partial_suffix = ".qnpart";

/// From 1 to 200 bytes, whatever `name` is.
std::string safe_file_name(std::string_view name);

/// Keeps whole characters, and an extension of up to 16 bytes, for which `limit` must leave room.
std::string truncate_name(std::string_view name, std::size_t limit);

/// "informe (2).pdf" for "informe.pdf" and 2.
std::string numbered_name(std::string_view name, std::uint32_t number);

/// By a file or by its partial file. What cannot be read counts as free.
bool name_taken(const std::string& folder, const std::string& name);

/// `name`, or else the first of its numbered names that is free.
std::string unique_name(const std::string& folder, const std::string& name);

} // namespace qn::files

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

/// A number past `after` whose numbered name is free, and that follows a taken one or `after` itself. It leaps over
/// taken numbers in growing steps, so that a long run of them costs few lookups.
std::uint32_t free_number(const std::string& folder, std::string_view name, std::uint32_t after);

/// `name`, or else a numbered name that is free: the first one, unless a long run of taken ones hides a gap.
std::string unique_name(const std::string& folder, const std::string& name);

/// Unique names for one file after another. A name that comes again is numbered on from where it was last, so that
/// the thousandth file of one name costs what the second did.
class UniqueNames {
public:
    std::string choose(const std::string& folder, const std::string& name);

private:
    std::string folder_, name_;
    std::uint32_t last_number_ = 0;
};

namespace detail {

/// The lookups that choosing names has made in this process, by which tests tell what it costs.
std::uint64_t name_lookups();

} // namespace detail

} // namespace qn::files

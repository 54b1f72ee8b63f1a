// The name under which a peer's file is saved: whatever the peer says, it is one plain name that Windows accepts.
#include <algorithm>

#include "base/src/text.h"
#include "client/src/files/names.h"
#include "fuzz/target.h"

namespace qn::fuzz {

namespace {

bool names_a_device(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    stem.erase(stem.find_last_not_of(' ') + 1);
    std::ranges::transform(stem, stem.begin(), [](unsigned char c) { return std::isdigit(c) ? '0' : std::toupper(c); });
    return std::ranges::count(std::array{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "COM0", "LPT0"}, stem) > 0;
}

void require_safe(std::string_view name, std::size_t most_bytes) {
    require(!name.empty() && name.size() <= most_bytes && !find_utf8_error(name));
    require(name.find_first_of("/\\\"*:<>?|") == name.npos && !name.contains("\u202E"));
    require(std::ranges::all_of(bytes_of(name), [](std::uint8_t byte) { return byte >= 0x20; }));
    require(!name.starts_with('.') && !name.ends_with('.') && !name.ends_with(' '));
    require(!names_a_device(name));
}

} // namespace

void try_input(ByteView input) {
    // The decoder lets only valid text through.
    auto safe = files::safe_file_name(to_valid_utf8(text_of(input)));
    require_safe(safe, 200);
    require(files::safe_file_name(safe) == safe);

    auto first = files::numbered_name(safe, 1), last = files::numbered_name(safe, UINT32_MAX);
    require(first != safe && first != files::numbered_name(safe, 2));
    for (const auto& numbered : {first, last})
        require_safe(numbered + files::partial_suffix, 255);
}

} // namespace qn::fuzz

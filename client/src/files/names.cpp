/*
 * Turns a name received from elsewhere into one that can be saved, and finds a free variant of it
 * in a folder. safe_file_name() drops the path, replaces or removes characters, avoids device
 * names and limits the length, repeating the last steps because each can undo another. choose()
 * then tries the name itself and, if that is taken, has free_number() search for a number.
 * Availability is only looked up and not reserved, so a name may be taken again before it is used.
 */
#include "client/src/files/names.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>

#include "base/src/text.h"
#include "client/src/files/file_system.h"

namespace qn::files {

namespace {

constexpr std::size_t most_name_bytes = 200;
constexpr std::size_t most_extension_bytes = 16;

// Relaxed order is enough, since the counter is a mere tally and no other data depends on it.
constinit std::atomic<std::uint64_t> lookups_made = 0;

struct NameParts {
    std::string_view stem, extension;
};

NameParts split_extension(std::string_view name) {
    auto dot = name.rfind('.');
    // The dot counts towards the 16 bytes. "a.tar.gz" splits into "a.tar" and ".gz", while
    // ".bashrc" is all stem, because its only dot comes first.
    if (dot == name.npos || dot == 0 || name.size() - dot > most_extension_bytes)
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

std::string_view trim_end(std::string_view text) {
    auto kept = trim(text);
    // trim() works on both ends, so the view is stretched back to the start of the text to keep
    // leading space.
    return kept.empty() ? kept : std::string_view(text.begin(), kept.end());
}

// Zero-width and direction-control characters, with which a program can pass for a document.
bool is_invisible(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

bool is_forbidden(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || std::u32string_view(U"\"*:<>?|").contains(c);
}

std::string with_plain_characters(std::string_view name) {
    std::string plain;
    while (!name.empty()) {
        auto start = name.begin();
        auto character = pop_code_point(name);
        if (is_forbidden(character))
            plain += '_';
        else if (!is_invisible(character))
            plain.append(start, name.begin());
    }
    return plain;
}

// Windows reads the superscript digits of Latin-1 as digits here too.
bool is_port_number(std::string_view text) {
    constexpr std::array<std::string_view, 3> superscripts{"\u00B9", "\u00B2", "\u00B3"};
    return (text.size() == 1 && text[0] >= '0' && text[0] <= '9') ||
           std::ranges::find(superscripts, text) != superscripts.end();
}

bool names_a_device(std::string_view name) {
    constexpr std::array<std::string_view, 6> devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    // A device keeps its meaning with an extension or with spaces before the dot: "con .txt" is
    // cut to "con ", trimmed to "con" and found as "CON".
    std::string stem(trim_end(name.substr(0, name.find('.'))));
    for (char& c : stem)
        c = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    if (stem.starts_with("COM") || stem.starts_with("LPT"))
        return is_port_number(std::string_view(stem).substr(3));
    return std::ranges::find(devices, stem) != devices.end();
}

std::string fit_for_windows(std::string name) {
    // For a name of nothing but dots and spaces, npos + 1 is 0 and everything goes, which leaves
    // the empty name handled below.
    name.erase(name.find_last_not_of(". ") + 1);
    name.erase(0, name.find_first_not_of(". "));
    if (name.empty())
        return "archivo";
    return names_a_device(name) ? "_" + name : name;
}

} // namespace

std::string safe_file_name(std::string_view name) {
    auto safe = fit_for_windows(with_plain_characters(name.substr(name.find_last_of("/\\") + 1)));
    // A cut can leave a device's name, a final dot, or nothing at all.
    while (safe.size() > most_name_bytes)
        safe = fit_for_windows(truncate_name(safe, most_name_bytes));
    return safe;
}

std::string truncate_name(std::string_view name, std::size_t limit) {
    if (name.size() <= limit)
        return std::string(name);
    auto [stem, extension] = split_extension(name);
    // The extension is kept whole and the stem gives way. With a limit of 7, "aañ.txt" has 8 bytes
    // and leaves 3 for the stem; byte 3 is the second half of "ñ", so the cut moves back to 2 and
    // gives "aa.txt".
    auto cut = limit - extension.size();
    while (cut > 0 && (stem[cut] & 0xC0) == 0x80)
        --cut;
    return std::string(trim_end(stem.substr(0, cut))).append(extension);
}

std::string numbered_name(std::string_view name, std::uint32_t number) {
    auto [stem, extension] = split_extension(name);
    auto addition = fmt::format(" ({}){}", number, extension);
    // The limit grows by the addition, so a stem of up to 200 bytes stays whole and the number is
    // not cut off.
    return truncate_name(std::string(stem) + addition, most_name_bytes + addition.size());
}

bool name_taken(const std::string& folder, const std::string& name) {
    auto exists = [](const std::string& path) {
        lookups_made.fetch_add(1, std::memory_order_relaxed);
        return metadata(path).has_value();
    };
    // The partial name counts too, or two files arriving at once could be given the same final
    // name.
    return exists(join(folder, name)) || exists(join(folder, name + partial_suffix));
}

std::uint32_t free_number(const std::string& folder, std::string_view name, std::uint32_t after) {
    constexpr std::uint32_t last = std::numeric_limits<std::uint32_t>::max();
    auto taken = [&](std::uint32_t number) { return name_taken(folder, numbered_name(name, number)); };
    // Leaps ahead until a number is free, then halves the leap back to the end of the run of taken ones.
    std::uint32_t below = after, above = after;
    for (std::uint64_t step = 1;; step *= 2) {
        // The sum is made in 64 bits and capped, so it cannot wrap round to a low number.
        above = static_cast<std::uint32_t>(std::min<std::uint64_t>(after + step, last));
        if (!taken(above))
            break;
        if (above == last)
            return last;
        below = above;
    }
    // Here `below` is taken or is `after`, and `above` is free. With 1 to 5 taken and `after` 0,
    // the leaps try 1, 2, 4 and 8; halving then finds 6 free and 5 taken, and 6 is returned.
    while (above - below > 1) {
        auto middle = below + (above - below) / 2;
        if (taken(middle))
            below = middle;
        else
            above = middle;
    }
    return above;
}

std::string unique_name(const std::string& folder, const std::string& name) {
    return UniqueNames().choose(folder, name);
}

std::string UniqueNames::choose(const std::string& folder, const std::string& name) {
    if (!name_taken(folder, name))
        return name;
    // Only the latest folder and name are remembered, so a different one starts again from 0.
    bool again = folder == folder_ && name == name_;
    last_number_ = free_number(folder, name, again ? last_number_ : 0);
    folder_ = folder;
    name_ = name;
    return numbered_name(name, last_number_);
}

std::uint64_t detail::name_lookups() {
    return lookups_made.load(std::memory_order_relaxed);
}

} // namespace qn::files

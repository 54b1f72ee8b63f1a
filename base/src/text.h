// UTF-8, which every text of the library is in, and Unicode white space.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qn {

struct Utf8Error {
    std::size_t index;  ///< where the faulty sequence starts
    std::size_t length; ///< its bytes; 0 when the text ends inside a character
};

std::optional<Utf8Error> find_utf8_error(std::string_view text);

/// `text` with U+FFFD in place of each faulty sequence.
std::string to_valid_utf8(std::string_view text);

/// Removes the first character from a text that is not empty. A faulty sequence reads as U+FFFD.
char32_t pop_code_point(std::string_view& text);

/// The longest start of `text` of at most `most` bytes that does not end inside a character.
std::string_view utf8_prefix(std::string_view text, std::size_t most);

bool is_white_space(char32_t code_point);
std::string_view trim(std::string_view text);

inline bool is_blank(std::string_view text) {
    return trim(text).empty();
}

} // namespace qn

#include "base/src/text.h"

#include <cstdint>

namespace qn {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

struct Sequence {
    enum class Kind { Valid, Invalid, Incomplete } kind;
    std::size_t length;
    char32_t code_point = replacement_character;
};

Sequence first_sequence(std::string_view text) {
    auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80)
        return {Sequence::Kind::Valid, 1, lead};
    if (lead < 0xC2 || lead > 0xF4)
        return {Sequence::Kind::Invalid, 1};

    // The second byte's range rules out overlong forms, surrogates and values above U+10FFFF.
    unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code_point = lead & (0x7FU >> length);
    for (std::size_t i = 1; i < length; ++i, low = 0x80, high = 0xBF) {
        if (i == text.size())
            return {Sequence::Kind::Incomplete, i};
        auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte < low || byte > high)
            return {Sequence::Kind::Invalid, i};
        code_point = code_point << 6 | (byte & 0x3FU);
    }
    return {Sequence::Kind::Valid, length, code_point};
}

} // namespace

std::optional<Utf8Error> find_utf8_error(std::string_view text) {
    for (std::size_t index = 0; index < text.size();) {
        auto sequence = first_sequence(text.substr(index));
        if (sequence.kind != Sequence::Kind::Valid)
            return Utf8Error{index, sequence.kind == Sequence::Kind::Invalid ? sequence.length : 0};
        index += sequence.length;
    }
    return std::nullopt;
}

std::string to_valid_utf8(std::string_view text) {
    std::string valid;
    while (auto error = find_utf8_error(text)) {
        valid.append(text.substr(0, error->index)).append("\uFFFD");
        text.remove_prefix(error->length == 0 ? text.size() : error->index + error->length);
    }
    return valid.append(text);
}

char32_t pop_code_point(std::string_view& text) {
    auto sequence = first_sequence(text);
    text.remove_prefix(sequence.length);
    return sequence.code_point;
}

std::string_view utf8_prefix(std::string_view text, std::size_t most) {
    if (text.size() <= most)
        return text;
    auto is_continuation = [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; };
    while (most > 0 && is_continuation(text[most]))
        --most;
    return text.substr(0, most);
}

bool is_white_space(char32_t code_point) {
    constexpr std::u32string_view others = U" \u0085\u00A0\u1680\u2028\u2029\u202F\u205F\u3000";
    return (code_point >= U'\t' && code_point <= U'\r') || (code_point >= 0x2000 && code_point <= 0x200A) ||
           others.contains(code_point);
}

std::string_view trim(std::string_view text) {
    const char* first = nullptr;
    const char* last = nullptr;
    while (!text.empty()) {
        const char* start = text.data();
        if (!is_white_space(pop_code_point(text))) {
            first = first ? first : start;
            last = text.data();
        }
    }
    return {first, last};
}

} // namespace qn

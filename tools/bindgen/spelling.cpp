#include "tools/bindgen/spelling.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>

namespace qn::bindgen {

namespace {

constexpr std::size_t line_width = 120;

/// `text` followed by `words`, with `margin` in front of each further line.
std::string fill(std::string text, const std::vector<std::string>& words, const std::string& margin) {
    for (std::string_view space; const auto& word : words) {
        auto column = text.size() - (text.rfind('\n') + 1);
        text += column + space.size() + word.size() > line_width ? "\n" + margin : space;
        text += word;
        space = " ";
    }
    return text + "\n";
}

} // namespace

std::string lower_case(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char letter) { return std::tolower(letter); });
    return text;
}

std::string number_type(std::string_view type) {
    if (type.size() < 2 || !std::isdigit(type[1]))
        return "";
    if (type[0] == 'f')
        return type == "f32" ? "float" : "double";
    return fmt::format("{}int{}_t", type[0] == 'u' ? "u" : "", type.substr(1));
}

std::string served_by(const std::string& delegate) {
    return delegate.substr(0, delegate.rfind("Delegate"));
}

std::string comment(std::string_view indent, const std::string& text) {
    auto margin = fmt::format("{}/// ", indent);
    std::istringstream words(text);
    return fill(margin, {std::istream_iterator<std::string>(words), {}}, margin);
}

std::string with_list(const std::string& head, const std::vector<std::string>& items, std::string_view tail) {
    auto words = items.empty() ? std::vector<std::string>(1) : items;
    for (auto& word : words)
        word += &word == &words.back() ? fmt::format("){}", tail) : ",";
    return fill(head + "(", words, std::string(head.find_first_not_of(' ') + 8, ' '));
}

} // namespace qn::bindgen

// Pieces of source text that both headers are written with.
#pragma once

#include <string>
#include <vector>

#include <fmt/format.h>

namespace qn::bindgen {

constexpr auto generated_notice = "Generated from the built library by `./dev bindings`. Do not edit.";

std::string lower_case(std::string text);

/// "uint32_t" for "u32", "float" for "f32", and empty for what is not a number.
std::string number_type(std::string_view type);

/// "Host" for "HostDelegate": the object that a delegate serves.
std::string served_by(const std::string& delegate);

/// A doc comment of as many lines as `text` needs.
std::string comment(std::string_view indent, const std::string& text);

/// `head(items)tail` on as many lines as it needs.
std::string with_list(const std::string& head, const std::vector<std::string>& items, std::string_view tail);

} // namespace qn::bindgen

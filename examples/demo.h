// What the steps of the demo share. A step that fails throws.
#pragma once

#include <iostream>

#include <fmt/format.h>

#include "testkit/src/child_process.h"

namespace qn::demo {

using testkit::ChildProcess;

template <class... T>
void show(fmt::format_string<T...> format, T&&... values) {
    std::cout << fmt::format(format, std::forward<T>(values)...) << std::flush;
}

inline void expect(std::string_view heard, std::string_view wanted) {
    if (heard != wanted)
        throw std::runtime_error(fmt::format("expected \"{}\", but got \"{}\"", wanted, heard));
}

inline void passed(std::string_view step) {
    show("ok {}\n", step);
}

/// Of the files that are sent and downloaded.
extern const std::size_t file_size;

/// The steps about the host's screen and input, which differ by system.
void use_desktop(ChildProcess& host, ChildProcess& viewer);

} // namespace qn::demo

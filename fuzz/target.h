// What every fuzz target has in common. Each program includes this once, and defines `try_input`.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>

#include "base/src/bytes.h"

namespace qn::fuzz {

void try_input(ByteView input);

/// Ends the program in a way that makes libFuzzer keep the input.
inline void require(bool holds, std::source_location where = std::source_location::current()) {
    if (holds)
        return;
    std::fprintf(stderr, "%s:%u: this does not hold\n", where.file_name(), where.line());
    std::abort();
}

} // namespace qn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qn::fuzz::try_input({data, size});
    return 0;
}

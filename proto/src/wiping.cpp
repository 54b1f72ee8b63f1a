#include "proto/src/wiping.h"

#include "proto/src/sodium.h"

namespace qn {

void wipe(std::span<std::uint8_t> bytes) {
    sodium_memzero(bytes.data(), bytes.size());
}

} // namespace qn

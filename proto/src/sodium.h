// libsodium, for the code that calls it. Any thread may.
#pragma once

#include <stdexcept>

#include <sodium.h>

#include "proto/src/peer_messages.h"

namespace qn::proto {

/// Opens the random source and picks the fastest code for this processor.
inline void start_sodium() {
    static const bool started = sodium_init() >= 0;
    if (!started)
        throw std::runtime_error("the cryptography library could not start");
}

inline Bytes32 sha256_digest(ByteView data) {
    Bytes32 digest;
    crypto_hash_sha256(digest.data(), data.data(), data.size());
    return digest;
}

} // namespace qn::proto

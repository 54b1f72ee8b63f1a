// What both ends of a file transfer agree on, in either direction: the sizes, and the reasons for a refusal.
// Usable from any thread.
#pragma once

#include <system_error>

#include "proto/src/peer_messages.h"

namespace qn::files {

constexpr std::size_t chunk_bytes = 64 << 10;

/// The largest file that may cross, over a direct connection or through the relay.
constexpr std::uint64_t size_limit(bool direct) {
    return direct ? 2ULL << 30 : 100ULL << 20;
}

std::string size_limit_text(bool direct);

/// Why a file is not taken, worded for the user who sent it.
struct Refusal {
    explicit Refusal(TransferRefusal reason);

    std::string text;
    TransferRefusal code;
};

/// Also logs `error`, which the other computer is not told.
Refusal save_error_text(std::error_code error);

} // namespace qn::files

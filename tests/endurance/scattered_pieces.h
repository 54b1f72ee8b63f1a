// One-byte pieces of data, each with a gap before it, written as QUIC frames of our own making. A receiver must keep
// each piece, and track each gap, until the gap is filled, which never happens here. For the test's own thread.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "base/src/bytes.h"

namespace qn::test {

/// ngtcp2 ends a connection when one stream's data has 5,000 gaps, so a careful stranger stays just below.
constexpr std::uint64_t most_gaps_kept = 4'990;

/// How far ahead of what has arrived in order ngtcp2 keeps handshake data.
constexpr std::uint64_t handshake_reach = 64 << 10;

/// `count` pieces at `first`, `first + stride`, and so on.
struct Scatter {
    std::optional<std::int64_t> stream; ///< none for the handshake's own data
    std::uint64_t first = 0, stride = 2, count = 0;
};

/// Handshake data that ngtcp2 keeps however it is cut: as many gaps as it allows, spread as far as it reaches, so
/// that every buffer of its own is also in use.
Scatter widest_handshake_scatter(std::uint64_t first);

/// Takes the scatters in turn, one piece at a time, so that each of them has grown when a receiver gives up.
class ScatteredPieces {
public:
    explicit ScatteredPieces(std::vector<Scatter> plan);

    /// Fills `payload` with as many pieces as fit, then padding. A packet with nothing left to carry gets a PING,
    /// so that it is still acknowledged.
    void write(std::span<std::uint8_t> payload);

    bool done() const { return left_ == 0; }

private:
    std::vector<Scatter> plan_;
    std::vector<std::uint64_t> written_;
    std::size_t next_ = 0;
    std::uint64_t left_ = 0;
};

} // namespace qn::test

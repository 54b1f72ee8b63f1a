// Retry packets and the tokens in them: a check, without state, that a client receives at the address it sends from.
// Used under the endpoint's lock.
#pragma once

#include <optional>

#include <ngtcp2/ngtcp2.h>

#include "base/src/bytes.h"
#include "quic/src/udp.h"

namespace qn::quic {

class RetryTokens {
public:
    /// With a secret of its own, so that a token is good only at the endpoint that gave it.
    RetryTokens();

    static bool carries_one(const ngtcp2_pkt_hd& initial);

    /// The connection id that the client chose before our Retry, when its token is ours, fresh, and was given to the
    /// address that the Initial comes from.
    std::optional<ngtcp2_cid> original_id(const ngtcp2_pkt_hd& initial, const UdpAddress& from) const;

    /// The Retry that answers `initial`, written into `out`; empty if it does not fit.
    ByteView retry(const ngtcp2_pkt_hd& initial, const UdpAddress& from, std::span<std::uint8_t> out) const;

    /// Tells a client whose token is refused to give up at once, since it may follow only one Retry.
    static ByteView refusal(const ngtcp2_pkt_hd& initial, std::span<std::uint8_t> out);

private:
    std::array<std::uint8_t, 32> secret_;
};

} // namespace qn::quic

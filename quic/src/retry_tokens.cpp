/*
 * Makes and checks Retry tokens without remembering any client: what must be known later is sealed
 * into the token under `secret_`. `retry` puts the client's first destination id into a token and
 * sends it along with a new id. The client's next Initial brings both back, and `original_id`
 * recovers the first id from them.
 */
#include "quic/src/retry_tokens.h"

#include <ngtcp2/ngtcp2_crypto.h>

#include "quic/src/endpoint_state.h"
#include "quic/src/tls_session.h"

namespace qn::quic {

namespace {

/// Far longer than a round trip, which is all that a client needs to repeat its Initial.
constexpr ngtcp2_duration token_lifetime = 10 * NGTCP2_SECONDS;

// Nanoseconds, as ngtcp2 counts time. Tokens are stamped and checked with this same clock, so
// their age is not disturbed when the wall clock is set.
ngtcp2_tstamp now() {
    return std::chrono::steady_clock::now().time_since_epoch() / 1ns;
}

const ngtcp2_sockaddr* sockaddr_of(const UdpAddress& address) {
    return reinterpret_cast<const ngtcp2_sockaddr*>(address.data());
}

// ngtcp2 reports failure as a negative size; that and 0 both become an empty view.
ByteView written(std::span<std::uint8_t> out, ngtcp2_ssize size) {
    return size > 0 ? ByteView(out.data(), static_cast<std::size_t>(size)) : ByteView();
}

} // namespace

RetryTokens::RetryTokens() {
    fill_random(secret_);
}

bool RetryTokens::carries_one(const ngtcp2_pkt_hd& initial) {
    // Looks at the kind of token only, not whether it is valid. The length comes first, so that an
    // empty token is not read.
    return initial.tokenlen > 0 && initial.token[0] == NGTCP2_CRYPTO_TOKEN_MAGIC_RETRY2;
}

std::optional<ngtcp2_cid> RetryTokens::original_id(const ngtcp2_pkt_hd& initial, const UdpAddress& from) const {
    ngtcp2_cid original{};
    // Version, address and destination id must match those given to `retry`. `initial.dcid` is by
    // now the id that `retry` made up, not the one the client first chose.
    if (ngtcp2_crypto_verify_retry_token2(&original, initial.token, initial.tokenlen, secret_.data(), secret_.size(),
                                          initial.version, sockaddr_of(from), static_cast<ngtcp2_socklen>(from.size()),
                                          &initial.dcid, token_lifetime, now()) != 0)
        return std::nullopt;
    return original;
}

ByteView RetryTokens::retry(const ngtcp2_pkt_hd& initial, const UdpAddress& from, std::span<std::uint8_t> out) const {
    // The client sends to it from now on, so it must be as long as the ids by which the endpoint finds a connection.
    ngtcp2_cid own_id{.datalen = connection_id_bytes};
    fill_random({own_id.data, own_id.datalen});
    std::array<std::uint8_t, NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN2> token;
    auto token_size = ngtcp2_crypto_generate_retry_token2(token.data(), secret_.data(), secret_.size(), initial.version,
                                                          sockaddr_of(from), static_cast<ngtcp2_socklen>(from.size()),
                                                          &own_id, &initial.dcid, now());
    if (token_size < 0)
        return {};
    return written(out, ngtcp2_crypto_write_retry(out.data(), out.size(), initial.version, &initial.scid, &own_id,
                                                  &initial.dcid, token.data(), static_cast<std::size_t>(token_size)));
}

// The ids are swapped, since the packet travels back: the client's source id becomes the
// destination. No secret is needed, so it can be static.
ByteView RetryTokens::refusal(const ngtcp2_pkt_hd& initial, std::span<std::uint8_t> out) {
    return written(out, ngtcp2_crypto_write_connection_close(out.data(), out.size(), initial.version, &initial.scid,
                                                             &initial.dcid, NGTCP2_INVALID_TOKEN, nullptr, 0));
}

} // namespace qn::quic

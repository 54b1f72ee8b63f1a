// The end-to-end layer inside the transport's own encryption: X25519 keys, the derivation of a session's keys and
// security code, and the cipher of one direction. Pure computation, for any thread.
#pragma once

#include "base/src/error.h"
#include "proto/src/peer_messages.h"

namespace qn {

/// Key material, overwritten with zeros when dropped.
struct Secret {
    Bytes32 bytes{};

    ~Secret();
};

/// ChaCha20-Poly1305 with a message counter as nonce. One task uses it at a time, so it only moves.
class SessionCipher {
public:
    static constexpr std::size_t tag_size = 16;

    explicit SessionCipher(const Secret& key, std::uint64_t counter = 0) : key_(key), counter_(counter) {}
    SessionCipher(SessionCipher&&) = default;
    SessionCipher& operator=(SessionCipher&&) = default;

    /// Encrypts what follows the first `skip` bytes, in place, and appends the tag.
    Result<> seal(Bytes& message, std::size_t skip = 0);

    /// Decrypts in place and removes the tag. A failure leaves the counter where it was.
    Result<> open(Bytes& message);

private:
    Secret key_;
    std::uint64_t counter_;
};

struct SessionKeys {
    std::string security_code; ///< "012 345", the same on both sides
    SessionCipher send, receive;
};

namespace proto::e2e {

Secret random_secret();
Bytes32 public_key(const Secret& secret);
Result<Secret> dh(const Secret& secret, const Bytes32& peer_key);

/// In constant time.
bool same_secret(const Bytes32& one, const Bytes32& other);

Result<SessionKeys> derive_viewer(const Secret& ephemeral, const Bytes32& host_identity, const Bytes32& host_ephemeral,
                                  std::string_view session_id);
Result<SessionKeys> derive_host(const Secret& identity, const Secret& ephemeral, const Bytes32& viewer_ephemeral,
                                std::string_view session_id);

} // namespace proto::e2e

} // namespace qn

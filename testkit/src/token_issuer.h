// Stands in for the service's API: signs session tokens with an Ed25519 key made at start. For any thread.
#pragma once

#include "proto/src/peer_messages.h"

namespace qn::testkit {

struct SessionGrant {
    std::string session_id;
    std::string remote_id;
    Bytes viewer_key;
    std::string label = "Ana";
    bool unattended = false;
};

class TokenIssuer {
public:
    static constexpr auto name = "quillnest-testkit";

    TokenIssuer();

    Bytes public_key() const { return to_bytes(public_key_); }

    /// `changes` is a JSON merge patch for the claims, with which a test spoils them.
    std::string issue(const SessionGrant& grant, std::string_view changes = "{}") const;

    /// Any text as claims.
    std::string sign(std::string_view claims, std::string_view header = R"({"alg":"EdDSA","typ":"JWT"})") const;

private:
    Bytes32 public_key_;
    std::array<std::uint8_t, 64> secret_key_;
};

std::string base64url(ByteView bytes);

/// One text claim of a token, unchecked. Empty when it cannot be read.
std::string peek_claim(std::string_view token, const std::string& name);

} // namespace qn::testkit

// The check of a session token, which the service's API has signed: a JSON Web Signature with Ed25519.
// Needs no network, and runs on any thread.
#pragma once

#include <span>

#include "proto/src/server_messages.h"

namespace qn::host {

struct VerifiedToken {
    std::string session_id;
    std::string label; ///< who asks, for the user to see
    Bytes32 viewer_key;
    SessionMode mode;
};

/// An empty `issuer` accepts any. The error texts are for the log.
Result<VerifiedToken> verify_session_token(std::string_view token, std::span<const Bytes32> api_keys,
                                           std::string_view issuer, std::string_view remote_id,
                                           const Bytes32& identity_public);

} // namespace qn::host

// The library's version, and the long-term key by which viewers know a host. For any thread.
#pragma once

#include "client/src/core_error.h"
#include "proto/src/e2e.h"
#include "proto/src/peer_messages.h"
#include "proto/src/wiping.h"

namespace qn {

struct IdentityKey {
    SecretBytes secret;
    Bytes public_key;
};

std::string core_version();
IdentityKey generate_identity_key();
CoreResult<Bytes> identity_public_key(const SecretBytes& secret);

namespace lib {

/// Checks the length of the app's argument of that name.
CoreResult<Bytes32> parse_key32(ByteView key, std::string_view name);

/// As `parse_key32`, for key material: every copy is wiped.
CoreResult<Secret> parse_secret(ByteView key, std::string_view name);

} // namespace lib

} // namespace qn

#include "client/src/identity.h"

#include <algorithm>

#include "proto/src/e2e.h"
#include "proto/src/server_messages.h"

namespace qn {

std::string core_version() {
    return fmt::format("0.1.0 (protocolo {})", protocol_version);
}

IdentityKey generate_identity_key() {
    auto secret = proto::e2e::random_secret();
    return {SecretBytes(secret.bytes.begin(), secret.bytes.end()), to_bytes(proto::e2e::public_key(secret))};
}

CoreResult<Bytes> identity_public_key(const SecretBytes& secret) {
    Secret key;
    if (secret.size() != key.bytes.size())
        return invalid_argument("la clave debe tener 32 bytes");
    std::ranges::copy(secret, key.bytes.begin());
    return to_bytes(proto::e2e::public_key(key));
}

CoreResult<Bytes32> lib::parse_key32(ByteView key, std::string_view name) {
    auto secret = QN_TRY(parse_secret(key, name));
    return secret.bytes;
}

CoreResult<Secret> lib::parse_secret(ByteView key, std::string_view name) {
    Secret parsed;
    if (key.size() != parsed.bytes.size())
        return invalid_argument(fmt::format("{}: debe tener 32 bytes", name));
    std::ranges::copy(key, parsed.bytes.begin());
    return parsed;
}

} // namespace qn

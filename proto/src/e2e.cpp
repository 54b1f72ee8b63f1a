#include "proto/src/e2e.h"

#include <cstring>

#include "proto/src/sodium.h"
#include "proto/src/wiping.h"

namespace qn {

namespace {

constexpr std::string_view derivation_label = "QuillNest e2e v1";

auto nonce_of(std::uint64_t counter) {
    std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> nonce{};
    std::memcpy(&nonce[4], &counter, sizeof counter);
    return nonce;
}

Secret hmac(ByteView key, std::initializer_list<ByteView> parts) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    for (auto part : parts)
        crypto_auth_hmacsha256_update(&state, part.data(), part.size());
    Secret tag;
    crypto_auth_hmacsha256_final(&state, tag.bytes.data());
    sodium_memzero(&state, sizeof state);
    return tag;
}

std::string security_code(const Secret& block) {
    const auto& b = block.bytes;
    auto number = (std::uint32_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3]) % 1'000'000;
    return fmt::format("{:03} {:03}", number / 1000, number % 1000);
}

// HKDF with SHA-256 (RFC 5869). The keys come back as the viewer uses them.
SessionKeys derive_session(const Secret& dh1, const Secret& dh2, std::string_view session_id,
                           const Bytes32& viewer_ephemeral, const Bytes32& host_ephemeral,
                           const Bytes32& host_identity) {
    auto salt = proto::sha256_digest(bytes_of(fmt::format("{}{}", derivation_label, session_id)));
    auto pseudorandom = hmac(salt, {dh1.bytes, dh2.bytes});
    auto block = [&](ByteView previous, std::uint8_t number) {
        return hmac(pseudorandom.bytes, {previous, bytes_of(derivation_label), viewer_ephemeral, host_ephemeral,
                                         host_identity, ByteView(&number, 1)});
    };
    auto to_host = block({}, 1);
    auto to_viewer = block(to_host.bytes, 2);
    return {security_code(block(to_viewer.bytes, 3)), SessionCipher(to_host), SessionCipher(to_viewer)};
}

} // namespace

Secret::~Secret() {
    wipe(bytes);
}

Result<> SessionCipher::seal(Bytes& message, std::size_t skip) {
    if (counter_ == UINT64_MAX)
        return fail("nonce exhausted");
    auto nonce = nonce_of(counter_++);
    auto size = message.size() - skip;
    if (size >= crypto_aead_chacha20poly1305_ietf_MESSAGEBYTES_MAX)
        return fail("encryption failed");
    message.resize(message.size() + tag_size);
    auto* text = message.data() + skip;
    proto::start_sodium();
    crypto_aead_chacha20poly1305_ietf_encrypt(text, nullptr, text, size, nullptr, 0, nullptr, nonce.data(),
                                              key_.bytes.data());
    return {};
}

Result<> SessionCipher::open(Bytes& message) {
    proto::start_sodium();
    if (message.size() < tag_size ||
        crypto_aead_chacha20poly1305_ietf_decrypt(message.data(), nullptr, nullptr, message.data(), message.size(),
                                                  nullptr, 0, nonce_of(counter_).data(), key_.bytes.data()) != 0)
        return fail("la sesión no se pudo verificar (posible manipulación)");
    ++counter_;
    message.resize(message.size() - tag_size);
    return {};
}

namespace proto::e2e {

Secret random_secret() {
    start_sodium();
    Secret secret;
    randombytes_buf(secret.bytes.data(), secret.bytes.size());
    return secret;
}

Bytes32 public_key(const Secret& secret) {
    start_sodium();
    Bytes32 key;
    crypto_scalarmult_base(key.data(), secret.bytes.data());
    return key;
}

Result<Secret> dh(const Secret& secret, const Bytes32& peer_key) {
    start_sodium();
    Secret shared;
    if (crypto_scalarmult(shared.bytes.data(), secret.bytes.data(), peer_key.data()) != 0)
        return fail("invalid public key");
    return shared;
}

bool same_secret(const Bytes32& one, const Bytes32& other) {
    return crypto_verify_32(one.data(), other.data()) == 0;
}

Result<SessionKeys> derive_viewer(const Secret& ephemeral, const Bytes32& host_identity, const Bytes32& host_ephemeral,
                                  std::string_view session_id) {
    auto dh1 = QN_TRY(dh(ephemeral, host_identity));
    auto dh2 = QN_TRY(dh(ephemeral, host_ephemeral));
    return derive_session(dh1, dh2, session_id, public_key(ephemeral), host_ephemeral, host_identity);
}

Result<SessionKeys> derive_host(const Secret& identity, const Secret& ephemeral, const Bytes32& viewer_ephemeral,
                                std::string_view session_id) {
    auto dh1 = QN_TRY(dh(identity, viewer_ephemeral));
    auto dh2 = QN_TRY(dh(ephemeral, viewer_ephemeral));
    auto keys = derive_session(dh1, dh2, session_id, viewer_ephemeral, public_key(ephemeral), public_key(identity));
    std::swap(keys.send, keys.receive);
    return keys;
}

} // namespace proto::e2e

} // namespace qn

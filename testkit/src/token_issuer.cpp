#include "testkit/src/token_issuer.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "proto/src/sodium.h"

namespace qn::testkit {

namespace {
constexpr int alphabet = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
constexpr std::chrono::minutes lifetime(10);
} // namespace

TokenIssuer::TokenIssuer() {
    proto::start_sodium();
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
}

std::string TokenIssuer::issue(const SessionGrant& grant, std::string_view changes) const {
    nlohmann::json claims{
        {"sub", "user-1"},
        {"sid", grant.session_id},
        {"tgt", grant.remote_id},
        {"mode", grant.unattended ? "unattended" : "attended"},
        {"exp", std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + lifetime)},
        {"aud", "quillnest-relay"},
        {"iss", name},
        {"typ", "session"},
        {"lbl", grant.label},
        {"vk", base64url(grant.viewer_key)},
    };
    claims.merge_patch(nlohmann::json::parse(changes));
    return sign(claims.dump());
}

std::string TokenIssuer::sign(std::string_view claims, std::string_view header) const {
    auto text = base64url(bytes_of(header)) + "." + base64url(bytes_of(claims));
    std::array<std::uint8_t, crypto_sign_BYTES> signature;
    crypto_sign_detached(signature.data(), nullptr, bytes_of(text).data(), text.size(), secret_key_.data());
    return text + "." + base64url(signature);
}

std::string base64url(ByteView bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), alphabet), '\0');
    return sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), alphabet);
}

std::string peek_claim(std::string_view token, const std::string& name) {
    auto encoded = token.substr(token.find('.') + 1);
    encoded = encoded.substr(0, encoded.find('.'));
    Bytes text(encoded.size() + 1);
    std::size_t size = 0;
    if (sodium_base642bin(text.data(), text.size(), encoded.data(), encoded.size(), nullptr, &size, nullptr, alphabet))
        return {};
    auto claims = nlohmann::json::parse(text.data(), text.data() + size, nullptr, false);
    return claims.is_object() && claims[name].is_string() ? claims[name].get<std::string>() : "";
}

} // namespace qn::testkit

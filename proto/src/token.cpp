/*
 * Decides whether a session token admits a viewer to this host. The token is split at its two
 * dots, the header must name the expected algorithm, and the signature must match one of the given
 * keys; only then are the claims parsed. Expiry, audience, issuer, type, target and host key are
 * checked next, and the first failure ends the work with its own message. What remains is reduced
 * to the session id, a label, the viewer's key and the mode.
 */
#include "proto/src/token.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/src/text.h"
#include "proto/src/sodium.h"

namespace qn::host {

namespace {

using Json = nlohmann::json;

// With `exp` at 1000 a token passes until 1060 and is refused from 1061.
constexpr std::uint64_t expiry_grace_seconds = 60;

struct Claims {
    std::string sub, sid, tgt, mode;
    std::uint64_t exp;
    std::vector<std::string> aud;
    // For these an absent member and an explicit null are the same.
    std::optional<std::string> iss, typ, lbl;
    std::string vk;
    std::optional<std::string> hk;
};

Result<Bytes> decode_base64url(std::string_view text) {
    // libsodium would read the bytes above 127 as digits.
    bool ascii = std::ranges::all_of(bytes_of(text), [](std::uint8_t byte) { return byte < 0x80; });
    // Decoding shrinks the text, 4 characters to 3 bytes, so this is ample. The extra byte keeps
    // the buffer from being empty for an empty text.
    Bytes bytes(text.size() + 1);
    std::size_t size = 0;
    // With no pointer for the end of the input, libsodium fails unless it has consumed the whole
    // text.
    if (!ascii || sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size, nullptr,
                                    sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return fail("invalid base64url");
    bytes.resize(size);
    return bytes;
}

Result<Bytes32> decode_key_b64(std::string_view text) {
    // The decoder takes the form without padding, while keys may come with it: 32 bytes are 43
    // characters, or 44 with one `=`.
    while (text.ends_with('='))
        text.remove_suffix(1);
    auto bytes = QN_TRY(context("clave no válida", decode_base64url(text)));
    Bytes32 key;
    if (bytes.size() != key.size())
        return fail("la clave debe tener 32 bytes");
    std::ranges::copy(bytes, key.begin());
    return key;
}

// A pass of its own that keeps nothing: a reader that filters takes quadratic time over a long list of objects.
std::optional<std::string> repeated_member(ByteView text, std::initializer_list<std::string_view> names) {
    std::vector<std::string> seen;
    std::optional<std::string> repeated;
    auto note = [&](int depth, Json::parse_event_t event, Json& parsed) {
        // Depth 1 holds the keys of the outermost object. The same name inside a nested object is
        // no repetition.
        if (depth != 1 || event != Json::parse_event_t::key)
            return false;
        auto name = parsed.get<std::string>();
        // Only the listed names are remembered, so `seen` stays short however many members the
        // text has. On `alg` twice, the first is stored and the second is found.
        if (std::ranges::count(seen, name) > 0)
            repeated = name;
        else if (std::ranges::count(names, name) > 0)
            seen.push_back(name);
        return false;
    };
    std::ignore = Json::parse(text.begin(), text.end(), note, false);
    return repeated;
}

// A JSON object in which none of these names comes twice.
Result<Json> read_object(ByteView text, std::initializer_list<std::string_view> names) {
    // Without exceptions a syntax error gives a discarded value, which is not an object and so
    // fails the next check.
    auto json = Json::parse(text.begin(), text.end(), nullptr, false);
    // The reader takes a zero byte for the end of the text.
    if (!json.is_object() || text_of(text).contains('\0'))
        return fail("not a JSON object");
    // The parser keeps just one of two equal members, so a repetition can no longer be seen in
    // `json`.
    if (auto repeated = repeated_member(text, names))
        return fail("duplicate field `{}`", *repeated);
    return json;
}

Result<std::optional<std::string>> optional_text(Json& object, const char* name) {
    // On an object that is not const, this adds a null for a missing name, which is why the
    // parameter is not const and why absence needs no separate test.
    const auto& member = object[name];
    if (member.is_null())
        return std::nullopt;
    if (!member.is_string())
        return fail("field `{}` is not a string", name);
    return member.get<std::string>();
}

Result<std::string> required_text(Json& object, const char* name) {
    if (auto text = QN_TRY(optional_text(object, name)))
        return *text;
    return fail("missing field `{}`", name);
}

Result<std::vector<std::string>> read_audience(const Json& member) {
    if (member.is_string())
        return std::vector{member.get<std::string>()};
    // A missing audience is null and fails here. An empty list passes and is refused later, as it
    // does not contain the service.
    if (!member.is_array() || !std::ranges::all_of(member, &Json::is_string))
        return fail("data did not match any variant of untagged enum Audience");
    return member.get<std::vector<std::string>>();
}

Result<Claims> read_claims(ByteView text) {
    auto json = QN_TRY(read_object(text, {"sub", "sid", "tgt", "mode", "exp", "aud", "iss", "typ", "lbl", "vk", "hk"}));
    // Comes before the conversion below, which would turn a fraction or a negative number into
    // some other value and throw on a string.
    if (!json["exp"].is_number_unsigned())
        return fail("field `exp` is not an unsigned integer");
    Claims claims;
    claims.sub = QN_TRY(required_text(json, "sub"));
    claims.sid = QN_TRY(required_text(json, "sid"));
    claims.tgt = QN_TRY(required_text(json, "tgt"));
    claims.mode = QN_TRY(required_text(json, "mode"));
    claims.exp = json["exp"].get<std::uint64_t>();
    claims.aud = QN_TRY(read_audience(json["aud"]));
    claims.iss = QN_TRY(optional_text(json, "iss"));
    claims.typ = QN_TRY(optional_text(json, "typ"));
    claims.lbl = QN_TRY(optional_text(json, "lbl"));
    claims.vk = QN_TRY(required_text(json, "vk"));
    claims.hk = QN_TRY(optional_text(json, "hk"));
    return claims;
}

Result<> check_header(std::string_view encoded) {
    auto header = QN_TRY(read_object(QN_TRY(decode_base64url(encoded)), {"alg"}));
    if (QN_TRY(required_text(header, "alg")) != "EdDSA")
        return fail("algoritmo de token inesperado");
    return {};
}

Result<> check_signature(std::string_view signed_text, std::string_view encoded, std::span<const Bytes32> api_keys) {
    auto signature = QN_TRY(decode_base64url(encoded));
    // The verification reads crypto_sign_BYTES bytes whatever the size of the buffer, so a shorter
    // signature must not reach it.
    if (signature.size() != crypto_sign_BYTES)
        return fail("firma mal formada: {} bytes", signature.size());
    proto::start_sodium();
    // One matching key is enough. Without keys every token is refused.
    for (const auto& key : api_keys)
        if (crypto_sign_verify_detached(signature.data(), bytes_of(signed_text).data(), signed_text.size(),
                                        key.data()) == 0)
            return {};
    return fail("la sesión no está firmada por QuillNest");
}

// Nothing of the claims is read before the signature has verified.
Result<Claims> signed_claims(std::string_view token, std::span<const Bytes32> api_keys) {
    if (std::ranges::count(token, '.') != 2)
        return fail("token mal formado");
    // In `aa.bbb.cc` the dots are at 2 and 6: the signed text is `aa.bbb`, the signature `cc`, and
    // the claims are `bbb`, from position 3 of the signed text. The signature covers the encoded
    // characters, not the decoded bytes.
    auto first_dot = token.find('.'), last_dot = token.rfind('.');
    auto signed_text = token.substr(0, last_dot);
    QN_TRY(check_header(token.substr(0, first_dot)));
    QN_TRY(check_signature(signed_text, token.substr(last_dot + 1), api_keys));
    return context("token ilegible", read_claims(QN_TRY(decode_base64url(signed_text.substr(first_dot + 1)))));
}

Result<> check_expiry(std::uint64_t exp) {
    auto now = std::chrono::system_clock::now().time_since_epoch() / 1s;
    // A negative time would become a huge number in the cast below.
    if (now < 0)
        return fail("the clock is set before 1970");
    // The comparison comes first because the unsigned difference would wrap for a token that is
    // still valid.
    if (auto seconds = static_cast<std::uint64_t>(now); seconds > exp && seconds - exp > expiry_grace_seconds)
        return fail("la sesión ha caducado");
    return {};
}

} // namespace

Result<VerifiedToken> verify_session_token(std::string_view token, std::span<const Bytes32> api_keys,
                                           std::string_view issuer, std::string_view remote_id,
                                           const Bytes32& identity_public) {
    auto claims = QN_TRY(signed_claims(token, api_keys));
    QN_TRY(check_expiry(claims.exp));
    if (std::ranges::count(claims.aud, "quillnest-relay") == 0)
        return fail("token para otro servicio");
    // An empty `issuer` turns this check off. Otherwise a token without `iss` fails, since an
    // absent value equals no text.
    if (!issuer.empty() && claims.iss != issuer)
        return fail("token de otro emisor");
    if (claims.typ != "session")
        return fail("no es un token de sesión");
    if (claims.tgt != remote_id)
        return fail("la sesión es para otro equipo");
    // The claim is optional, and the comparison is made only when it is present. One that does not
    // decode to 32 bytes is an error of its own.
    if (claims.hk && QN_TRY(decode_key_b64(*claims.hk)) != identity_public)
        return fail("la sesión espera otra clave para este equipo");

    auto viewer_key = QN_TRY(decode_key_b64(claims.vk));
    // A label that is missing or blank gives way to `sub`.
    auto label = claims.lbl && !is_blank(*claims.lbl) ? *claims.lbl : claims.sub;
    // Only the exact word gives unattended access; any other text, even `Unattended`, means
    // attended.
    auto mode = claims.mode == "unattended" ? SessionMode::Unattended : SessionMode::Attended;
    return VerifiedToken{claims.sid, label, viewer_key, mode};
}

} // namespace qn::host

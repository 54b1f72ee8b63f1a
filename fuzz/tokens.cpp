// The check of a session token, with the input as the whole token, as its header and as correctly signed claims.
#include "base/src/text.h"
#include "fuzz/target.h"
#include "proto/src/token.h"
#include "testkit/src/token_issuer.h"

namespace qn::fuzz {

namespace {

constexpr auto issuer_name = "api", remote_id = "123456789";

// Checks a token against the issuer's public key as the only accepted key, with a fixed issuer
// name and remote id.
Result<host::VerifiedToken> verify(std::string_view token, const testkit::TokenIssuer& issuer) {
    Bytes32 api_key;
    std::ranges::copy(issuer.public_key(), api_key.begin());
    return host::verify_session_token(token, {&api_key, 1}, issuer_name, remote_id, Bytes32{});
}

} // namespace

void try_input(ByteView input) {
    static const testkit::TokenIssuer issuer;
    require(!verify(text_of(input), issuer));
    // The two dots leave the claims and the signature empty, so no header may get this accepted.
    require(!verify(testkit::base64url(input) + "..", issuer));

    // A genuine signature takes the input past that check, to the claims themselves.
    auto token = issuer.sign(text_of(input));
    auto verified = verify(token, issuer);
    if (!verified)
        return;
    // Reads claims from the token itself, to compare with what `verify` reported.
    auto claim = [&](const char* name) { return testkit::peek_claim(token, name); };
    require(claim("tgt") == remote_id && claim("iss") == issuer_name && claim("typ") == "session");
    require(verified->session_id == claim("sid"));
    // Holds both ways: an accepted token with another mode must not come out as unattended.
    require((verified->mode == SessionMode::Unattended) == (claim("mode") == "unattended"));
    require(!find_utf8_error(verified->session_id) && !find_utf8_error(verified->label));
}

} // namespace qn::fuzz

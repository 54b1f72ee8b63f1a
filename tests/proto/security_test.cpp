#include <ctime>

#include "client/src/identity.h"
#include "proto/src/e2e.h"
#include "proto/src/tls.h"
#include "proto/src/token.h"
#include "testkit/src/token_issuer.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

namespace e2e = proto::e2e;

Secret secret_of(std::uint8_t byte) {
    Secret secret;
    secret.bytes.fill(byte);
    return secret;
}

Bytes sealed(SessionCipher& cipher, std::string_view text) {
    auto message = to_bytes(bytes_of(text));
    must(cipher.seal(message));
    return message;
}

// The expected values were computed with OpenSSL's X25519, HKDF and ChaCha20-Poly1305.
TEST(KeyDerivation, MatchesAnIndependentComputation) {
    auto viewer_key = secret_of(1), host_key = secret_of(2), identity = secret_of(3);
    auto viewer =
        must(e2e::derive_viewer(viewer_key, e2e::public_key(identity), e2e::public_key(host_key), "sesión-1"));
    auto host = must(e2e::derive_host(identity, host_key, e2e::public_key(viewer_key), "sesión-1"));
    EXPECT_EQ(viewer.security_code, "126 391");
    EXPECT_EQ(host.security_code, "126 391");
    EXPECT_EQ(sealed(viewer.send, "hola"), hex("326abdb98bae24103ec5d203391494193d760812"));
    EXPECT_EQ(sealed(viewer.send, "hola"), hex("43470bd433d45d48cb24a108529861a274d6e4e7"));
    EXPECT_EQ(sealed(host.send, "hola"), hex("5d7b06db8a22585e08ef1175b5139363ff00d53f"));
    EXPECT_EQ(error_of(e2e::derive_host(identity, host_key, Bytes32{}, "")), "invalid public key");
}

TEST(SessionCipher, OpensOnlyTheNextUnalteredMessage) {
    SessionCipher sender(secret_of(1)), receiver(secret_of(1));
    auto first = sealed(sender, ""), second = sealed(sender, "b");
    auto altered = first;
    altered.back() ^= 1;
    for (auto wrong : {second, altered, Bytes(15)})
        EXPECT_EQ(error_of(receiver.open(wrong)), "la sesión no se pudo verificar (posible manipulación)");
    auto replayed = first;
    EXPECT_TRUE(receiver.open(first) && first.empty());
    EXPECT_FALSE(receiver.open(replayed));
    EXPECT_TRUE(receiver.open(second) && text_of(second) == "b");

    SessionCipher spent(secret_of(1), UINT64_MAX - 1);
    EXPECT_TRUE(spent.seal(first));
    EXPECT_EQ(error_of(spent.seal(first)), "nonce exhausted");
}

TEST(Fingerprint, IgnoresSeparatorsAndCountsDigits) {
    using proto::tls::parse_fingerprint;
    std::string plain, separated;
    for (int i = 0; i < 32; ++i) {
        plain += "a7";
        separated += "A7: ñ";
    }
    EXPECT_EQ(to_bytes(must(parse_fingerprint(plain))), Bytes(32, 0xA7));
    EXPECT_EQ(must(parse_fingerprint(separated)), must(parse_fingerprint(plain)));
    EXPECT_EQ(error_of(parse_fingerprint("0x" + plain)), "fingerprint is not hex: Odd number of digits");
    EXPECT_EQ(error_of(parse_fingerprint(plain + "00")), "fingerprint must be 32 bytes (SHA-256)");
}

struct Token : testing::Test {
    Result<host::VerifiedToken> verify(const std::string& token, std::string_view expected_issuer = "") const {
        // Before the right key: one that is no point of the curve, and a stranger's.
        std::array keys{secret_of(2).bytes, key_of(testkit::TokenIssuer()), key_of(issuer)};
        return host::verify_session_token(token, keys, expected_issuer, "host", secret_of(9).bytes);
    }

    static Bytes32 key_of(const testkit::TokenIssuer& signer) { return *lib::parse_key32(signer.public_key(), ""); }
    std::string with(std::string_view changes) const { return issuer.issue({"sid", "host", Bytes(32, 7)}, changes); }

    testkit::TokenIssuer issuer;
};

TEST_F(Token, VouchesForLabelKeyAndMode) {
    auto token = must(verify(with(R"({"mode": "unattended", "lbl": " Ana "})"), issuer.name));
    EXPECT_EQ(token.session_id, "sid");
    EXPECT_EQ(token.label, " Ana ");
    EXPECT_EQ(token.viewer_key, secret_of(7).bytes);
    EXPECT_EQ(token.mode, SessionMode::Unattended);

    token = must(verify(with(R"({"mode": "Unattended", "lbl": "\u3000 "})")));
    EXPECT_EQ(token.label, "user-1");
    EXPECT_EQ(token.mode, SessionMode::Attended);
}

TEST_F(Token, EachClaimIsChecked) {
    auto key = [](const char* name, Bytes bytes, const char* tail = "") {
        return fmt::format(R"({{"{}": "{}{}"}})", name, testkit::base64url(bytes), tail);
    };
    auto expired = [](int seconds) { return fmt::format(R"({{"exp": {}}})", std::time(nullptr) - seconds); };
    using Case = std::pair<std::string, const char*>;
    for (const auto& [changes, text] : {
             Case{expired(50), "no error"},
             Case{expired(61), "la sesión ha caducado"},
             Case{R"({"exp": 18446744073709551615})", "no error"},
             Case{R"({"exp": -1})", "token ilegible"},
             Case{R"({"exp": 4e9})", "token ilegible"},
             Case{R"({"aud": ["x", "quillnest-relay"], "extra": {"sub": [1]}})", "no error"},
             Case{R"({"aud": []})", "token para otro servicio"},
             Case{R"({"aud": ["quillnest-relay", 1]})",
                  "token ilegible: data did not match any variant of untagged enum Audience"},
             Case{R"({"iss": null})", "token de otro emisor"},
             Case{R"({"iss": "other"})", "token de otro emisor"},
             Case{R"({"typ": null})", "no es un token de sesión"},
             Case{R"({"tgt": "Host"})", "la sesión es para otro equipo"},
             Case{R"({"sid": null})", "token ilegible"},
             Case{R"({"lbl": 1})", "token ilegible"},
             Case{key("hk", Bytes(32, 9), "="), "no error"},
             Case{key("hk", Bytes(32, 8)), "la sesión espera otra clave para este equipo"},
             Case{key("vk", Bytes(31)), "la clave debe tener 32 bytes"},
             Case{key("vk", Bytes(30), "ñA"), "clave no válida"},
         }) {
        auto outcome = error_of(verify(with(changes), issuer.name));
        EXPECT_TRUE(outcome.starts_with(text)) << changes << " gave " << outcome;
    }
}

TEST_F(Token, FormAndSignatureComeBeforeTheClaims) {
    auto good = with("{}");
    using Case = std::pair<std::string, const char*>;
    for (const auto& [token, text] : {
             Case{good + ".", "token mal formado"},
             Case{"a.b", "token mal formado"},
             Case{good + "==", "invalid base64url"},
             Case{good.substr(0, good.size() - 1) + "B", "invalid base64url"},
             Case{good + "AA", "firma mal formada"},
             Case{issuer.sign("{}", R"({"alg": "none"})"), "algoritmo de token inesperado"},
             Case{testkit::TokenIssuer().sign("no JSON"), "la sesión no está firmada por QuillNest"},
             Case{issuer.sign("no JSON"), "token ilegible"},
             Case{issuer.sign(R"({"tgt": "other", "tgt": "host"})"), "token ilegible: duplicate field"},
             Case{issuer.sign("{}", std::string(1'000'000, '[')), "not a JSON object"},
         }) {
        auto outcome = error_of(verify(token));
        EXPECT_TRUE(outcome.starts_with(text)) << text << ", not " << outcome;
    }
}

TEST_F(Token, AnUnsignedHeaderCannotHoldAWorkerForMinutes) {
    std::string objects;
    for (int i = 0; i < 200'000; ++i)
        objects += "{},";
    auto token = issuer.sign("{}", R"({"alg": [)" + objects + "0]}");
    auto start = Clock::now();
    EXPECT_EQ(error_of(verify(token)), "field `alg` is not a string");
    EXPECT_LT(Clock::now() - start, patience / 3);
}

} // namespace
} // namespace qn::test

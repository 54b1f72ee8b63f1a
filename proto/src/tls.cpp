/*
 * Makes the self-signed certificate of a server and the settings for both ends of a connection.
 * The server loads the certificate and its key into its credentials; the client gets a verifier
 * that hashes the certificate it is shown and compares that with the fingerprint it was given.
 * Each GnuTLS result passes through check_tls, and raw handles get an owner right after they are
 * created, so an early return frees them.
 */
#include "proto/src/tls.h"

#include <ctime>

#include <gnutls/x509.h>

#include "base/src/utility.h"
#include "proto/src/sodium.h"

namespace qn::proto::tls {

namespace {

using quic::check_tls;
using PrivateKey = Owned<gnutls_x509_privkey_int, gnutls_x509_privkey_deinit>;
using X509 = Owned<gnutls_x509_crt_int, gnutls_x509_crt_deinit>;

// Room for either export. GnuTLS fails when the buffer is too small, so a larger kind of key or
// more extensions may need more.
constexpr std::size_t most_der_bytes = 2048;

struct PinnedVerifier {
    // A copy, so the verifier does not depend on the caller's array.
    Bytes32 pinned;

    Result<> operator()(ByteView certificate) const {
        if (sha256_digest(certificate) != pinned)
            return fail("certificate fingerprint mismatch");
        return {};
    }
};

Result<PrivateKey> generate_key() {
    gnutls_x509_privkey_t raw = nullptr;
    QN_TRY(check_tls(gnutls_x509_privkey_init(&raw)));
    PrivateKey key(raw);
    // GnuTLS takes a number of bits here; the macro packs the choice of curve into that argument.
    auto curve = GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1);
    QN_TRY(check_tls(gnutls_x509_privkey_generate(raw, GNUTLS_PK_ECDSA, curve, 0)));
    return key;
}

Result<X509> sign_certificate(gnutls_x509_privkey_t key) {
    gnutls_x509_crt_t raw = nullptr;
    QN_TRY(check_tls(gnutls_x509_crt_init(&raw)));
    X509 certificate(raw);
    constexpr std::uint8_t serial = 1;
    constexpr std::time_t never = -1;
    // Version 3 is the one that allows extensions, and the alternative name below is an extension.
    QN_TRY(check_tls(gnutls_x509_crt_set_version(raw, 3)));
    QN_TRY(check_tls(gnutls_x509_crt_set_serial(raw, &serial, sizeof serial)));
    QN_TRY(check_tls(gnutls_x509_crt_set_dn(raw, "CN=quillnest", nullptr)));
    QN_TRY(check_tls(gnutls_x509_crt_set_activation_time(raw, 0)));
    // GnuTLS reads -1 as a certificate without a definite end. Together with the start at 0, in
    // 1970, no clock setting since then puts it out of date.
    QN_TRY(check_tls(gnutls_x509_crt_set_expiration_time(raw, never)));
    QN_TRY(check_tls(gnutls_x509_crt_set_subject_alt_name(raw, GNUTLS_SAN_DNSNAME, server_name.data(),
                                                          server_name.size(), GNUTLS_FSAN_SET)));
    QN_TRY(check_tls(gnutls_x509_crt_set_key(raw, key)));
    // Signing comes last because the signature covers everything set above. The certificate is its
    // own issuer, hence `raw` twice.
    QN_TRY(check_tls(gnutls_x509_crt_sign2(raw, raw, key, GNUTLS_DIG_SHA256, 0)));
    return certificate;
}

// GnuTLS has no const form of this type. The result points into `bytes`, which must outlive it and
// keep its size.
gnutls_datum_t borrow(const Bytes& bytes) {
    return {const_cast<std::uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size())};
}

} // namespace

Certificate::~Certificate() {
    // Unlike a plain memset, sodium_memzero is not optimized away just before the memory is
    // released.
    if (!key.empty())
        sodium_memzero(key.data(), key.size());
}

Bytes32 Certificate::fingerprint() const {
    return sha256_digest(der);
}

Result<Certificate> self_signed_cert() {
    auto key = QN_TRY(generate_key());
    auto x509 = QN_TRY(sign_certificate(key.get()));

    Certificate certificate;
    // Each size goes in as the room available and comes back as the length written, to which the
    // buffers are then cut.
    std::size_t der_size = most_der_bytes, key_size = most_der_bytes;
    certificate.der.resize(der_size);
    certificate.key.resize(key_size);
    QN_TRY(check_tls(gnutls_x509_crt_export(x509.get(), GNUTLS_X509_FMT_DER, certificate.der.data(), &der_size)));
    QN_TRY(check_tls(gnutls_x509_privkey_export_pkcs8(key.get(), GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN,
                                                      certificate.key.data(), &key_size)));
    certificate.der.resize(der_size);
    certificate.key.resize(key_size);
    return certificate;
}

// Five keep-alive intervals fit into the idle timeout, so a few lost packets do not end a quiet
// connection. Two streams with full windows of 8 MiB use up the 16 MiB of the connection.
quic::TransportConfig transport_config() {
    return {
        .idle_timeout = 20s,
        .keep_alive = 4s,
        .peer_bidi_streams = 16,
        .peer_uni_streams = 16,
        .stream_receive_window = 8 << 20,
        .receive_window = 16 << 20,
        .send_window = 16 << 20,
    };
}

Result<quic::ClientConfig> client_config(const Bytes32& pinned, std::string_view alpn) {
    auto credentials = QN_TRY(quic::make_credentials());
    return quic::ClientConfig{credentials, PinnedVerifier{pinned}, std::string(alpn), transport_config()};
}

Result<quic::ServerConfig> server_config(const Certificate& certificate, std::string_view alpn) {
    auto credentials = QN_TRY(quic::make_credentials());
    auto der = borrow(certificate.der), key = borrow(certificate.key);
    QN_TRY(check_tls(gnutls_certificate_set_x509_key_mem(credentials.get(), &der, &key, GNUTLS_X509_FMT_DER)));
    return quic::ServerConfig{credentials, std::string(alpn), transport_config()};
}

Result<Bytes32> parse_fingerprint(std::string_view text) {
    std::string digits(text);
    // Separators vanish, so `AB:CD` becomes `ABCD`. Letters of a label count if they are digits:
    // `SHA256` in front adds `A256`, which makes 68 digits and is refused below.
    std::erase_if(digits, [](char c) { return !std::string_view("0123456789abcdefABCDEF").contains(c); });
    if (digits.size() % 2 != 0)
        return fail(Error("Odd number of digits").within("fingerprint is not hex"));
    Bytes32 fingerprint;
    if (digits.size() != 2 * fingerprint.size())
        return fail("fingerprint must be 32 bytes (SHA-256)");
    // The result needs no check: exactly 64 digits are left and nothing else.
    sodium_hex2bin(fingerprint.data(), fingerprint.size(), digits.data(), digits.size(), nullptr, nullptr, nullptr);
    return fingerprint;
}

} // namespace qn::proto::tls

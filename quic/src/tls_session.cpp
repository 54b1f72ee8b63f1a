/*
 * Sets up a GnuTLS session for one ngtcp2 connection and decides whether its handshake may go on.
 * `start` does what both roles share and must come first, since it creates the session that the
 * role's own settings need. GnuTLS calls back with nothing but the session, from which `of` finds
 * the object again. A refused certificate is remembered in `refusal_`, so that `failure` can give
 * the real reason rather than an alert. The random sources for the other code are here too.
 */
#include "quic/src/tls_session.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

namespace qn::quic {

namespace {

// The last two make clients and servers take a certificate whatever it says about the use of its key.
constexpr auto priorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3"
                            ":-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305"
                            ":-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1"
                            ":%DISABLE_TLS13_COMPAT_MODE:%COMPAT:%DEBUG_ALLOW_KEY_USAGE_VIOLATIONS";

} // namespace

Result<> check_tls(int status) {
    if (status < 0)
        return fail(gnutls_strerror(status));
    return {};
}

Result<Credentials> make_credentials() {
    // Never undone, which keeps the library usable for connections that outlive main().
    static const int started = gnutls_global_init();
    // The static keeps the first result, so if the library failed to start, every later call fails
    // as well.
    QN_TRY(check_tls(started));
    gnutls_certificate_credentials_t credentials = nullptr;
    QN_TRY(check_tls(gnutls_certificate_allocate_credentials(&credentials)));
    return Credentials(credentials, gnutls_certificate_free_credentials);
}

Result<> TlsSession::start_client(ngtcp2_conn* conn, const ClientConfig& config, std::string_view server_name) {
    QN_TRY(start(conn, GNUTLS_CLIENT, config.credentials, config.alpn));
    QN_TRY(check_tls(ngtcp2_crypto_gnutls_configure_client_session(session_.get())));
    // Must be in place before the handshake, whose callback calls it.
    verify_server_cert_ = config.verify_server_cert;
    gnutls_session_set_verify_function(session_.get(), [](auto session) { return of(session).verify_server(); });
    return check_tls(gnutls_server_name_set(session_.get(), GNUTLS_NAME_DNS, server_name.data(), server_name.size()));
}

Result<> TlsSession::start_server(ngtcp2_conn* conn, const ServerConfig& config) {
    QN_TRY(start(conn, GNUTLS_SERVER, config.credentials, config.alpn));
    // Runs after the ClientHello has been processed, when the client's protocol and transport
    // parameters are known and the handshake can still be refused.
    gnutls_handshake_set_hook_function(session_.get(), GNUTLS_HANDSHAKE_CLIENT_HELLO, GNUTLS_HOOK_POST,
                                       [](auto session, auto...) { return of(session).require_extensions(); });
    return check_tls(ngtcp2_crypto_gnutls_configure_server_session(session_.get()));
}

Result<> TlsSession::start(ngtcp2_conn* conn, unsigned role, Credentials credentials, std::string_view alpn) {
    gnutls_session_t session = nullptr;
    // QUIC does not use TLS's EndOfEarlyData message, so GnuTLS must neither send nor expect it.
    QN_TRY(check_tls(gnutls_init(&session, role | GNUTLS_NO_END_OF_EARLY_DATA)));
    // Owned at once, so that each early return below still frees it.
    session_.reset(session);
    conn_ = conn;
    // GnuTLS keeps only a pointer to the credentials, so they must outlive the session. `session_`
    // is declared last and therefore destroyed first.
    credentials_ = std::move(credentials);
    // ngtcp2's GnuTLS helpers expect the session pointer to lead to such a reference. It holds
    // `this`, so the object must stay at its address while the session lives.
    reference_ = {[](auto* reference) { return static_cast<TlsSession*>(reference->user_data)->conn_; }, this};
    gnutls_session_set_ptr(session, &reference_);
    ngtcp2_conn_set_tls_native_handle(conn, session);

    QN_TRY(check_tls(gnutls_priority_set_direct(session, priorities, nullptr)));
    QN_TRY(check_tls(gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials_.get())));
    gnutls_datum_t protocol{const_cast<std::uint8_t*>(bytes_of(alpn).data()), static_cast<unsigned>(alpn.size())};
    // GnuTLS copies the name. An empty `alpn` offers no protocol; otherwise, a peer that names
    // only others fails the handshake.
    return check_tls(gnutls_alpn_set_protocols(session, &protocol, alpn.empty() ? 0 : 1, GNUTLS_ALPN_MANDATORY));
}

TlsSession& TlsSession::of(gnutls_session_t session) {
    return *static_cast<TlsSession*>(static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session))->user_data);
}

// GnuTLS lets a peer through that names no protocol, or gives no transport parameters, on which ngtcp2 would crash.
int TlsSession::require_extensions() const {
    // The result goes back to GnuTLS: 0 lets the handshake continue, a negative code ends it.
    if (!ngtcp2_conn_get_remote_transport_params(conn_))
        return GNUTLS_E_MISSING_EXTENSION;
    gnutls_datum_t protocol{};
    return gnutls_alpn_get_selected_protocol(session_.get(), &protocol) == 0 ? 0 : GNUTLS_E_NO_APPLICATION_PROTOCOL;
}

int TlsSession::verify_server() {
    unsigned count = 0;
    const auto* chain = gnutls_certificate_get_peers(session_.get(), &count);
    if (!chain || count == 0)
        return GNUTLS_E_NO_CERTIFICATE_FOUND;
    // The check sees only the first certificate of the chain, the server's own, and its verdict
    // alone decides.
    if (auto verdict = verify_server_cert_({chain->data, chain->size}); !verdict) {
        // GnuTLS passes on just a number, so the reason is kept here for `failure`.
        refusal_ = verdict.error();
        return GNUTLS_E_CERTIFICATE_ERROR;
    }
    return require_extensions();
}

Error TlsSession::failure() const {
    return refusal_.value_or(Error(alert_text(ngtcp2_conn_get_tls_alert(conn_))))
        .within("the cryptographic handshake failed");
}

std::string alert_text(std::uint8_t alert) {
    const char* name = gnutls_alert_get_strname(static_cast<gnutls_alert_description_t>(alert));
    // GnuTLS has no name for unknown codes and gives null, which must not become a string.
    return name ? name : fmt::format("TLS alert {}", alert);
}

void fill_random(std::span<std::uint8_t> bytes) {
    // Throws rather than leave the bytes unfilled, since the key for Retry tokens comes from here.
    if (gnutls_rnd(GNUTLS_RND_RANDOM, bytes.data(), bytes.size()) < 0)
        throw std::runtime_error("the random source failed");
}

void fill_weak_random(std::span<std::uint8_t> bytes) noexcept {
    // Seeded from the clock once, at the first call. After that, the atomic addition gives each
    // word its own counter value, even across threads.
    static std::atomic<std::uint64_t> state{
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    for (std::size_t start = 0; start < bytes.size(); start += sizeof(std::uint64_t)) {
        // SplitMix64: each step of the counter gives a well-mixed word.
        auto word = state.fetch_add(0x9E3779B97F4A7C15ULL) + 0x9E3779B97F4A7C15ULL;
        // Each mixing step can be undone, so different counter values give different words.
        word = (word ^ (word >> 30)) * 0xBF58476D1CE4E5B9ULL;
        word = (word ^ (word >> 27)) * 0x94D049BB133111EBULL;
        word ^= word >> 31;
        // The last word may be cut: 20 bytes take two whole words and 4 bytes of a third.
        std::memcpy(bytes.data() + start, &word, std::min(sizeof word, bytes.size() - start));
    }
}

} // namespace qn::quic

// The TLS 1.3 side of one connection. Used under the endpoint's lock.
#pragma once

#include <optional>

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include "base/src/utility.h"
#include "quic/src/config.h"

namespace qn::quic {

class TlsSession {
public:
    TlsSession() = default;
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    Result<> start_client(ngtcp2_conn* conn, const ClientConfig& config, std::string_view server_name);
    Result<> start_server(ngtcp2_conn* conn, const ServerConfig& config);

    /// Why a failed handshake failed.
    Error failure() const;

private:
    Result<> start(ngtcp2_conn* conn, unsigned role, Credentials credentials, std::string_view alpn);
    static TlsSession& of(gnutls_session_t session);
    int require_extensions() const;
    int verify_server();

    ngtcp2_conn* conn_ = nullptr;
    ngtcp2_crypto_conn_ref reference_{};
    Credentials credentials_;
    CertificateCheck verify_server_cert_;
    std::optional<Error> refusal_;
    Owned<gnutls_session_int, gnutls_deinit> session_;
};

std::string alert_text(std::uint8_t alert);
void fill_random(std::span<std::uint8_t> bytes);

/// Never the same twice in a process, but guessable: only for where the system's source has failed and no secret is
/// needed.
void fill_weak_random(std::span<std::uint8_t> bytes) noexcept;

} // namespace qn::quic

// How connections are secured: no authorities, names or dates, only the SHA-256 of the server's certificate, which
// the client knows beforehand. Also the transport settings that all connections share. For any thread.
#pragma once

#include "proto/src/peer_messages.h"
#include "quic/src/config.h"

namespace qn::proto::tls {

constexpr std::string_view server_name = "quillnest";
constexpr std::string_view signal_alpn = "qn-signal/1";
constexpr std::string_view peer_alpn = "qn-peer/1";

struct Certificate {
    Certificate() = default;
    Certificate(Certificate&&) = default;
    ~Certificate();

    Bytes32 fingerprint() const;

    Bytes der;
    Bytes key; ///< PKCS#8, overwritten with zeros when dropped
};

/// With a fresh ECDSA P-256 key.
Result<Certificate> self_signed_cert();

quic::TransportConfig transport_config();
Result<quic::ClientConfig> client_config(const Bytes32& pinned, std::string_view alpn);
Result<quic::ServerConfig> server_config(const Certificate& certificate, std::string_view alpn);

/// Hexadecimal in either case. Whatever stands between the digits is ignored.
Result<Bytes32> parse_fingerprint(std::string_view text);

} // namespace qn::proto::tls

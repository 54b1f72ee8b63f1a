// What a connection is set up with. proto/ chooses the values. Immutable, so any thread may share them.
#pragma once

#include <functional>
#include <memory>

#include "base/src/bytes.h"
#include "base/src/clock.h"
#include "base/src/error.h"

struct gnutls_certificate_credentials_st;

namespace qn::quic {

struct TransportConfig {
    Duration idle_timeout; ///< also bounds the handshake
    Duration keep_alive;
    std::uint64_t peer_bidi_streams, peer_uni_streams;
    std::uint64_t stream_receive_window, receive_window;
    std::uint64_t send_window; ///< unacknowledged stream bytes across the connection
};

using Credentials = std::shared_ptr<gnutls_certificate_credentials_st>;

/// Without a certificate, as a client uses them. Also starts the TLS library.
Result<Credentials> make_credentials();

/// Turns a negative result of the TLS library into its text.
Result<> check_tls(int status);

/// Judges the server's own certificate, in DER form. TLS then checks that the server holds its key.
using CertificateCheck = std::function<Result<>(ByteView certificate)>;

struct ClientConfig {
    Credentials credentials;
    CertificateCheck verify_server_cert;
    std::string alpn;
    TransportConfig transport;

    /// Until it is trusted, the receive window of each bidirectional stream that this side opens, for what another
    /// party may put on it, such as a relay. Trust gives it the window of `transport`. With 0 a stream is trusted from
    /// the start.
    std::uint64_t untrusted_stream_window = 0;

    /// The most handshake data that TLS takes at each of the Initial and Handshake levels; more ends the connection.
    /// TLS keeps an unfinished message whole, up to the 16 MiB that its header may claim, so without a bound a server
    /// could make it hold that much. Our servers send 90 bytes at the Initial level and some 540 at the Handshake
    /// level, their certificate included, so the bound leaves room for a server with a chain of long certificates.
    std::size_t most_handshake_bytes = 32 << 10;
};

struct ServerConfig {
    Credentials credentials;
    std::string alpn;
    TransportConfig transport;

    /// Further attempts are ignored. One in its handshake holds some 66 KiB.
    std::size_t most_connections = 1024;

    /// Until it is trusted, a connection's receive window, for each stream and for all of them together: what the peer
    /// may have sent that is not yet read, in order or not. Trust gives it the windows of `transport`. With 0 a
    /// connection is trusted from the start. Credit returns in larger steps, so before trust a reader gets no more.
    /// Until then the peer may also open only one bidirectional stream at a time, and no unidirectional one.
    std::uint64_t untrusted_window = 0;

    /// Until it is trusted, the most that ngtcp2 may hold for a connection, however the peer cuts and orders what it
    /// sends; more ends the connection. A handshake and an opening message take about 30 KiB.
    std::size_t untrusted_transport_bytes = 256 << 10;

    /// The same bound while the handshake is under way, when the most connections may hold it. A handshake takes
    /// about 30 KiB of it.
    std::size_t untrusted_handshake_bytes = 64 << 10;

    /// The most handshake data that TLS takes at each of the Initial and Handshake levels; more ends the connection.
    /// What arrives in order goes to TLS, outside the bound above, and TLS keeps an unfinished message whole, up to
    /// the 16 MiB that its header may claim. Our ClientHello is 512 bytes, and our clients send no certificate: at
    /// the Handshake level they send only the 36 bytes of their Finished.
    std::size_t most_handshake_bytes = 16 << 10;

    /// Untrusted connections whose handshake is finished. A further one pushes the oldest out, so that strangers who
    /// hold all of them cannot keep a real peer away.
    std::size_t most_untrusted = 48;

    /// Connections still in their handshake, which hold little. A further one pushes the oldest of them out, and one
    /// pushed out before its handshake is finished is gone at once.
    std::size_t most_handshaking = 192;

    /// Untrusted connections from one IP address that have shown they receive there, with a Retry or by finishing their
    /// handshake: anyone can forge an address, but not receive at it. Once an address holds as many connections of
    /// either kind, a newcomer from it gets a Retry; it is ignored when it answers while the address holds as many that
    /// have shown it, and one that finishes its handshake then is pushed out, as is one that moves there and answers
    /// the check of its new address. A connection counts at the address it last showed. So one address can push
    /// nobody out, and its flood costs no handshakes.
    std::size_t most_untrusted_per_address = 4;

    /// From this many untrusted connections on, any newcomer must first show with a Retry that it receives at the
    /// address it sends from, which costs it a round trip. Forged addresses then start nothing.
    std::size_t retry_from = 16;
};

} // namespace qn::quic

// What a host or a viewer and the rendezvous server say to each other.
// The order of the variants and of their fields is the wire format: only ever add at the end.
#pragma once

#include "base/src/address.h"
#include "proto/src/peer_messages.h"

namespace qn {

// Register, Connect and Wake carry a version as their first field; the other messages to the
// server have none.
constexpr std::uint16_t protocol_version = 4;

enum class SessionMode { Attended, Unattended };
// A new code goes at the end and needs two more changes: `last_value` below, or it will not
// decode, and the list of names in `name_of`, or printing it throws.
enum class ServerErrorCode { InvalidToken, Offline, Rejected, Timeout, VersionMismatch, Internal };

constexpr SessionMode last_value(SessionMode) {
    return SessionMode::Unattended;
}

constexpr ServerErrorCode last_value(ServerErrorCode) {
    return ServerErrorCode::Internal;
}

struct PeerToServer {
    struct Register {
        std::uint16_t version;
        std::string device_token;
        std::vector<SocketAddress> addrs;
    };
    struct Connect {
        std::uint16_t version;
        std::string session_token;
        std::vector<SocketAddress> addrs;
    };
    struct Accept {
        std::string session_id;
        // As long as the result of Certificate::fingerprint, 32 raw bytes and not hexadecimal
        // text.
        Bytes32 cert_sha256;
        std::vector<SocketAddress> host_addrs;
    };
    struct Reject {
        std::string session_id, reason;
    };
    struct RelayRequest {
        std::string session_id;
    };
    struct RelayJoin {
        std::string session_id;
        Bytes32 secret;
    };
    struct Ping {};
    struct Ready {};
    struct Wake {
        std::uint16_t version;
        std::string wake_token;
    };

    // Register is 0 and Wake is 8. The two directions count separately: Wake is 7 in ServerToPeer.
    std::variant<Register, Connect, Accept, Reject, RelayRequest, RelayJoin, Ping, Ready, Wake> value;
};

struct ServerToPeer {
    struct Registered {
        std::string remote_id;
        SocketAddress observed_addr;
    };
    struct Welcome {
        SocketAddress observed_addr;
    };
    struct Incoming {
        std::string session_id, user_id;
        SessionMode mode;
        std::vector<SocketAddress> viewer_addrs;
        // format_as hides this field and the token by leaving them out by hand. Another
        // confidential field has to be left out there as well.
        Bytes32 secret;
        std::string session_token;
    };
    struct PeerInfo {
        std::string session_id;
        std::vector<SocketAddress> host_addrs;
        // Two values of one type: their order is part of the format, and the compiler would not
        // notice an exchange.
        Bytes32 cert_sha256, secret;
        SessionMode mode;
    };
    struct StartRelay {
        std::string session_id;
    };
    struct Error {
        ServerErrorCode code;
        std::string message;
    };
    struct Pong {};
    struct Wake {
        std::vector<MacAddress> macs;
    };
    struct WakeSent {
        std::uint32_t helpers;
    };

    // A message added at the end also needs a lambda in format_as.
    std::variant<Registered, Welcome, Incoming, PeerInfo, StartRelay, Error, Pong, Wake, WakeSent> value;
};

/// For diagnostics. Secrets and tokens are left out.
std::string format_as(const ServerToPeer& message);

} // namespace qn

// One UDP socket that both dials and accepts QUIC connections. Copies share it, on any thread.
// The socket closes when the last copy and the last connection are gone.
#pragma once

#include <optional>

#include "quic/src/config.h"
#include "quic/src/connection.h"

namespace qn::quic {

class EndpointState;

class Endpoint {
public:
    /// On a port that the system chooses. Without a server configuration it only dials.
    static Result<Endpoint> bind(std::optional<ServerConfig> server = std::nullopt, Ipv4 ip = any_ipv4);

    std::uint16_t port() const;

    /// Sends the first packet and gives the connection before its handshake.
    Result<Connection> connect(const ClientConfig& config, SocketAddress address, std::string_view server_name) const;

    /// The next incoming connection, before its handshake; nothing once the endpoint is closed.
    Task<std::optional<Connection>> accept() const;

    /// Ends every connection at once, and refuses new ones.
    void close(std::uint64_t code, std::string_view reason) const;

private:
    explicit Endpoint(const std::shared_ptr<EndpointState>& state);

    std::shared_ptr<EndpointState> state_;
};

} // namespace qn::quic

// The connection of a host, a viewer or a wake request to the rendezvous server. Runs in the caller's task.
#pragma once

#include "base/src/channel.h"
#include "client/src/net/server_info.h"
#include "proto/src/server_messages.h"
#include "quic/src/endpoint.h"

namespace qn::net {

constexpr auto server_closed_text = "el servidor cerró la conexión";
constexpr auto server_silent_text = "el servidor no respondió";

struct ServerLink {
    /// Waits for room in the queue.
    Task<Result<>> send(PeerToServer message) const;

    /// Nothing when the server has ended the signalling stream.
    Task<Result<std::optional<ServerToPeer>>> read();

    quic::Connection connection;
    Sender<PeerToServer> tx; ///< to the task that writes the signalling stream
    quic::RecvStream recv;
};

/// Until it is trusted, a relay stream holds at most `relay_window` of what the other peer sends; with 0 it has the
/// full window from the start.
Task<Result<ServerLink>> connect_server(quic::Endpoint endpoint, ServerInfo server, std::uint64_t relay_window = 0);

/// Opens the stream that the server joins to the other peer's for this session.
Task<Result<quic::BiStream>> join_relay(quic::Connection server, std::string session_id, Bytes32 secret);

} // namespace qn::net

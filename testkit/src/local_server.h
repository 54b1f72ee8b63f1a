// Stands in for the rendezvous and relay server: the real protocol over real QUIC, on loopback only.
// It checks no token. A host's device token is its remote id, and a wake token is the six bytes of a MAC address in
// hexadecimal. Runs on the runtime of its process; any thread may call it.
#pragma once

#include <functional>

#include "base/src/channel.h"
#include "client/src/net/server_info.h"
#include "proto/src/server_messages.h"
#include "quic/src/endpoint.h"

namespace qn::testkit {

class SimulatedLink;

class LocalServer {
public:
    /// One connected host, viewer or wake request.
    struct Peer {
        void send(ServerToPeer message) const { tx.copy().post(std::move(message)); }

        /// Ends the signalling stream in good order.
        void finish() { tx.take(); }

        quic::Connection connection;
        Locked<Sender<ServerToPeer>> tx;
    };

    /// Sees each message first, and may change it. True means that it has dealt with the message.
    using Interceptor = std::function<bool(PeerToServer& message, Peer& from)>;
    using Editor = std::function<void(ServerToPeer& message)>;

    LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
    ~LocalServer() { stop(); }

    ServerInfo info() const;

    /// Scripts run under the server's lock, so they must not call it. None runs after `stop`.
    void intercept(Interceptor interceptor);
    void edit_outgoing(Editor editor);

    /// Names `link` as the only address of each host that accepts, and points it at that host.
    void route_through(SimulatedLink& link);

    /// The host registered under `remote_id`, if any.
    std::shared_ptr<Peer> host(const std::string& remote_id) const;

    /// Closes every connection.
    void stop();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace qn::testkit

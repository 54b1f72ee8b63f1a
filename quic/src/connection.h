// A QUIC connection. Copies share it, on any thread. When the last copy and the last stream are gone it closes,
// after a short time for what was written to arrive.
#pragma once

#include "base/src/address.h"
#include "quic/src/stream.h"

namespace qn::quic {

class Connection {
public:
    explicit Connection(const std::shared_ptr<ConnectionState>& state);

    Task<Result<>> handshake() const;

    /// Both wait for the handshake first. The peer learns of a stream with its first data.
    Task<Result<BiStream>> open_bi() const;
    Task<Result<BiStream>> accept_bi() const;

    /// Gives the peer the full receive windows, which a server's configuration keeps small until then, and keeps newer
    /// connections from pushing this one out. A client's connections are trusted from the start.
    void trust() const;

    /// Ends the connection at once; the peer is told before this returns.
    void close(std::uint64_t code, std::string_view reason) const;

    /// Waits for the connection's end, and gives its reason.
    Task<Error> closed() const;

    SocketAddress remote_address() const;

private:
    std::shared_ptr<ConnectionState> state_;
};

} // namespace qn::quic

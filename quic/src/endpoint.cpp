/*
 * Gives callers a shared handle to the endpoint's state: it binds the socket, dials, hands out
 * incoming connections and closes them all. Work on connections and the accept queue happens under
 * the state's mutex, which the transport thread also takes for arriving packets. When the last
 * handle goes, the state is released but lives on while others hold it.
 */
#include "quic/src/endpoint.h"

#include "base/src/wait.h"
#include "quic/src/connection_state.h"

namespace qn::quic {

Result<Endpoint> Endpoint::bind(std::optional<ServerConfig> server, Ipv4 ip) {
    auto state = std::make_shared<EndpointState>(QN_TRY(UdpSocket::bind(ip, 0)), std::move(server));
    state->start_receiving();
    return Endpoint(state);
}

Endpoint::Endpoint(const std::shared_ptr<EndpointState>& state)
    : state_(state.get(), [keep = state](auto*) mutable {
          // Declared before the lock, so the mutex is unlocked before the state that contains it
          // can be destroyed.
          auto last = std::move(keep);
          std::lock_guard lock(last->mutex);
          last->release();
      }) {}

std::uint16_t Endpoint::port() const {
    return state_->socket.address().port();
}

Result<Connection> Endpoint::connect(const ClientConfig& config, SocketAddress address,
                                     std::string_view server_name) const {
    const auto* ip = std::get_if<Ipv4>(&address.ip);
    if (!ip || *ip == any_ipv4 || address.port == 0)
        return fail("invalid remote address: {}", address);

    auto connection =
        std::make_shared<ConnectionState>(state_->shared_from_this(), config.transport, udp_address(*ip, address.port));
    {
        std::lock_guard lock(state_->mutex);
        // close() takes the same mutex, so no connection can slip in after it has ended the
        // others.
        if (state_->is_closed())
            return fail("endpoint stopping");
        QN_TRY(connection->start_client(config, server_name));
        state_->add_peer(connection);
        connection->transmit();
    }
    return Connection(connection);
}

Task<std::optional<Connection>> Endpoint::accept() const {
    std::shared_ptr<ConnectionState> connection;
    co_await until([&](const Waker& waker) {
        std::lock_guard lock(state_->mutex);
        if (!state_->unaccepted.empty()) {
            connection = std::move(state_->unaccepted.front());
            state_->unaccepted.pop_front();
        }
        // Checking and joining the waiters under one lock means no arrival is missed in between.
        return state_->acceptors.ready_or_wait(connection || state_->is_closed(), waker);
    });
    if (!connection)
        co_return std::nullopt;
    co_return Connection(connection);
}

void Endpoint::close(std::uint64_t code, std::string_view reason) const {
    std::lock_guard lock(state_->mutex);
    state_->close(code, reason);
}

} // namespace qn::quic

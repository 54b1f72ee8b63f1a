#include "quic/src/endpoint_state.h"

#include <algorithm>

#include <asio/post.hpp>

#include "base/src/runtime.h"
#include "quic/src/connection_state.h"

namespace qn::quic {

void EndpointState::start_receiving() {
    asio::post(lib::core_runtime().transport, [self = shared_from_this()] {
        self->socket.receive([self](std::span<const Datagram> datagrams) { self->on_datagrams(datagrams); });
    });
}

void EndpointState::close(std::uint64_t code, std::string_view reason) {
    closed_ = true;
    unaccepted.clear();
    acceptors.wake_all();
    for (const auto& [id, connection] : auto(routes_))
        connection->close(code, reason);
}

void EndpointState::release() {
    released_ = true;
    server_.reset();
    for (const auto& connection : std::exchange(unaccepted, {}))
        connection->close(0, "");
    close_socket_if_unused();
}

void EndpointState::add_route(ByteView id, std::shared_ptr<ConnectionState> connection) {
    routes_.emplace(text_of(id), std::move(connection));
}

void EndpointState::remove_route(ByteView id) {
    routes_.erase(std::string(text_of(id)));
}

void EndpointState::forget(const ConnectionState& connection) {
    std::erase_if(routes_, [&](const auto& route) { return route.second.get() == &connection; });
    admitted_.erase(&connection);
    close_socket_if_unused();
}

void EndpointState::make_room_for_untrusted() {
    std::erase_if(untrusted_, [](const auto& weak) {
        auto connection = weak.lock();
        return !connection || connection->error() || connection->is_trusted();
    });
    if (untrusted_.empty() || untrusted_.size() < server_->most_untrusted)
        return;
    auto oldest = untrusted_.front().lock();
    untrusted_.pop_front();
    oldest->close(0, "");
}

void EndpointState::close_socket_if_unused() {
    if (released_ && routes_.empty())
        asio::post(lib::core_runtime().transport, [self = shared_from_this()] { self->socket.close(); });
}

// Each connection answers once per batch, so that one acknowledgement covers many packets.
void EndpointState::on_datagrams(std::span<const Datagram> datagrams) {
    std::lock_guard lock(mutex);
    std::vector<std::shared_ptr<ConnectionState>> touched;
    for (const auto& datagram : datagrams)
        if (auto connection = deliver(datagram); connection && std::ranges::count(touched, connection) == 0)
            touched.push_back(std::move(connection));
    for (const auto& connection : touched)
        connection->transmit();
}

std::shared_ptr<ConnectionState> EndpointState::deliver(const Datagram& datagram) {
    ngtcp2_version_cid header{};
    if (datagram.data.empty() ||
        ngtcp2_pkt_decode_version_cid(&header, datagram.data.data(), datagram.data.size(), connection_id_bytes) != 0)
        return nullptr;

    auto route = routes_.find(text_of({header.dcid, header.dcidlen}));
    if (route == routes_.end() && header.version != 0)
        return admit(datagram);
    // A peer that has lost its state answers with a reset, which names no connection.
    if (route == routes_.end())
        route = std::ranges::find_if(routes_, [&](const auto& one) { return one.second->peer() == datagram.from; });
    if (route == routes_.end())
        return nullptr;

    auto connection = route->second;
    connection->receive(datagram);
    return connection;
}

std::shared_ptr<ConnectionState> EndpointState::admit(const Datagram& datagram) {
    ngtcp2_pkt_hd header{};
    if (closed_ || !server_ || admitted_.size() >= server_->most_connections ||
        ngtcp2_accept(&header, datagram.data.data(), datagram.data.size()) != 0)
        return nullptr;
    make_room_for_untrusted();
    auto connection = std::make_shared<ConnectionState>(shared_from_this(), server_->transport, datagram.from);
    if (!connection->start_server(*server_, header))
        return nullptr;
    admitted_.insert(connection.get());
    untrusted_.push_back(connection);
    connection->receive(datagram);
    if (connection->error())
        return nullptr;
    unaccepted.push_back(connection);
    acceptors.wake_all();
    return connection;
}

} // namespace qn::quic

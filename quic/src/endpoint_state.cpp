#include "quic/src/endpoint_state.h"

#include <algorithm>

#include <asio/post.hpp>

#include "base/src/runtime.h"
#include "quic/src/connection_state.h"

namespace qn::quic {

EndpointState::EndpointState(UdpSocket udp, std::optional<ServerConfig> server)
    : socket(std::move(udp)), server_(std::move(server)) {
    if (server_)
        admission_.emplace(*server_);
}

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

void EndpointState::add_peer(const std::shared_ptr<ConnectionState>& connection) {
    peers_.emplace(connection->peer(), connection);
}

void EndpointState::moved(const std::shared_ptr<ConnectionState>& connection, const UdpAddress& from) {
    remove_peer(*connection, from);
    add_peer(connection);
    if (admission_)
        admission_->moved(*connection);
}

void EndpointState::remove_peer(const ConnectionState& connection, const UdpAddress& peer) {
    auto [first, last] = peers_.equal_range(peer);
    auto found = std::ranges::find_if(first, last, [&](const auto& one) { return one.second.get() == &connection; });
    if (found != last)
        peers_.erase(found);
}

void EndpointState::forget(const ConnectionState& connection) {
    std::erase_if(routes_, [&](const auto& route) { return route.second.get() == &connection; });
    remove_peer(connection, connection.peer());
    admitted_.erase(&connection);
    close_socket_if_unused();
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
    auto connection = route != routes_.end() ? route->second : at_peer(datagram.from);
    if (!connection)
        return nullptr;

    bool was_established = connection->is_established();
    auto was_at = connection->peer();
    connection->receive(datagram);
    if (connection->peer() != was_at)
        moved(connection, was_at);
    if (!was_established && connection->is_established() && admission_)
        admission_->finished_handshake(*connection);
    return connection;
}

// A newcomer pushes another out only once it exists: a datagram that fails to start a connection costs nobody a place.
std::shared_ptr<ConnectionState> EndpointState::admit(const Datagram& datagram) {
    ngtcp2_pkt_hd header{};
    if (closed_ || !server_ || admitted_.size() >= server_->most_connections ||
        ngtcp2_accept(&header, datagram.data.data(), datagram.data.size()) != 0)
        return nullptr;
    auto address = check_address(header, datagram.from);
    if (!address.passed)
        return nullptr;

    auto connection = std::make_shared<ConnectionState>(shared_from_this(), server_->transport, datagram.from);
    if (!connection->start_server(*server_, header, address.original_id))
        return nullptr;
    admitted_.insert(connection.get());
    add_peer(connection);
    connection->receive(datagram);
    if (connection->error()) {
        forget(*connection);
        return nullptr;
    }
    admission_->admit(connection, address.original_id.has_value());
    unaccepted.push_back(connection);
    acceptors.wake_all();
    return connection;
}

// Only under load, or from an address that holds its share, must a newcomer show with a Retry that it receives at its
// address: in calm times nothing changes on the wire, and a Retry keeps no state and is smaller than the Initial.
// A token that fails the check ends the attempt, since a client follows only one Retry. A good token from an address
// that holds its share is ignored, and the client's next Initial gets in once a place is free.
EndpointState::AddressCheck EndpointState::check_address(const ngtcp2_pkt_hd& initial, const UdpAddress& from) {
    if (RetryTokens::carries_one(initial)) {
        auto original_id = retry_tokens_.original_id(initial, from);
        if (!original_id)
            answer(from, RetryTokens::refusal(initial, scratch));
        return {original_id && admission_->has_room_for(from), original_id};
    }
    if (admission_->takes_unproven_from(from) && !admission_->wants_retry())
        return {true, std::nullopt};
    answer(from, retry_tokens_.retry(initial, from, scratch));
    return {false, std::nullopt};
}

std::shared_ptr<ConnectionState> EndpointState::at_peer(const UdpAddress& peer) const {
    auto found = peers_.find(peer);
    return found != peers_.end() ? found->second : nullptr;
}

void EndpointState::answer(const UdpAddress& to, ByteView packet) {
    if (!packet.empty())
        socket.send(to, packet, packet.size());
}

} // namespace qn::quic

#include "client/src/net/server_link.h"

#include "proto/src/framing.h"
#include "proto/src/tls.h"

namespace qn::net {

namespace {

namespace tls = proto::tls;

constexpr std::size_t queue_capacity = 64;

Task<Result<SocketAddress>> server_address(const ServerInfo& server) {
    auto addresses = QN_CO_TRY(context("resolve " + server.host, co_await resolve(server.host, server.port)));
    if (addresses.empty())
        co_return fail("{} has no address", server.host);
    auto ipv4 = std::ranges::find_if(addresses, [](const auto& one) { return std::holds_alternative<Ipv4>(one.ip); });
    co_return ipv4 == addresses.end() ? addresses.front() : *ipv4;
}

// The owner of the link learns of a failed write from its own reads.
Task<> server_writer(quic::SendStream send, Receiver<PeerToServer> queue) {
    while (auto message = co_await queue.recv())
        if (!co_await proto::framing::write_msg(send, *message))
            break;
}

} // namespace

Task<Result<>> ServerLink::send(PeerToServer message) const {
    if (!co_await tx.send(std::move(message)))
        co_return fail("channel closed");
    co_return {};
}

Task<Result<std::optional<ServerToPeer>>> ServerLink::read() {
    return proto::framing::read_msg<ServerToPeer>(recv);
}

Task<Result<ServerLink>> connect_server(quic::Endpoint endpoint, ServerInfo server, std::uint64_t relay_window) {
    auto pin = QN_CO_TRY(tls::parse_fingerprint(server.cert_sha256));
    auto address = QN_CO_TRY(co_await server_address(server));
    auto config = QN_CO_TRY(tls::client_config(pin, tls::signal_alpn));
    config.untrusted_stream_window = relay_window;
    auto connection = QN_CO_TRY(endpoint.connect(config, address, tls::server_name));
    QN_CO_TRY(context("no se pudo conectar con el servidor de QuillNest", co_await connection.handshake()));

    auto stream = QN_CO_TRY(co_await connection.open_bi());
    stream.recv.trust();
    auto queue = make_channel<PeerToServer>(queue_capacity);
    spawn(server_writer(std::move(stream.send), std::move(queue.rx)));
    co_return ServerLink{std::move(connection), std::move(queue.tx), std::move(stream.recv)};
}

Task<Result<quic::BiStream>> join_relay(quic::Connection server, std::string session_id, Bytes32 secret) {
    auto stream = QN_CO_TRY(co_await server.open_bi());
    PeerToServer join{PeerToServer::RelayJoin{std::move(session_id), secret}};
    QN_CO_TRY(co_await proto::framing::write_msg(stream.send, join));
    co_return stream;
}

} // namespace qn::net

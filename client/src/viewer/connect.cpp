#include "client/src/viewer/connect.h"

#include "base/src/log.h"
#include "client/src/net/dialled_addresses.h"
#include "client/src/net/local_addresses.h"
#include "client/src/net/server_link.h"
#include "client/src/session_end.h"
#include "proto/src/framing.h"
#include "proto/src/tls.h"

namespace qn::viewer {

namespace {

namespace framing = proto::framing;
using PeerInfo = ServerToPeer::PeerInfo;

constexpr log::Target logger{"qn_client::viewer"};
constexpr auto server_answer_deadline = 60s;
constexpr auto direct_window = 2500ms;
constexpr auto opening_deadline = 20s;

std::string refusal_text(const ServerToPeer::Error& error) {
    switch (error.code) {
    case ServerErrorCode::Offline: return "El equipo no está conectado ahora mismo";
    case ServerErrorCode::Rejected: return "La otra persona ha rechazado la conexión";
    default: return error.message;
    }
}

Task<Result<PeerInfo>> wait_for_host(net::ServerLink& link) {
    while (auto read = co_await timeout(server_answer_deadline, link.read())) {
        auto message = QN_CO_TRY(*std::move(read));
        if (!message)
            co_return fail(net::server_closed_text);
        if (const auto* error = std::get_if<ServerToPeer::Error>(&message->value))
            co_return fail(refusal_text(*error));
        if (auto* host = std::get_if<PeerInfo>(&message->value))
            co_return std::move(*host);
    }
    co_return fail(no_answer_text);
}

Task<> direct_attempt(quic::Connection connection, SocketAddress address, Sender<quic::BiStream> winners) {
    if (auto stream = co_await connection.open_bi()) {
        logger.info("direct connection", log::field("addr", address));
        winners.post(*std::move(stream));
    }
}

// Dials the host's addresses at once. The queue closes, and the wait ends, when every attempt has failed.
Task<std::optional<quic::BiStream>> connect_directly(const quic::Endpoint& endpoint, const PeerInfo& host) {
    auto config = proto::tls::client_config(host.cert_sha256, proto::tls::peer_alpn);
    if (!config)
        co_return std::nullopt;
    auto winners = make_channel<quic::BiStream>();
    std::vector<ScopedTask> attempts;
    for (const auto& address : net::addresses_to_dial(host.host_addrs))
        if (auto connection = endpoint.connect(*config, address, proto::tls::server_name))
            attempts.emplace_back(spawn(direct_attempt(*std::move(connection), address, winners.tx)));
    winners.tx = {};
    co_await any_ready(winners.rx, Deadline::after(direct_window));
    co_return winners.rx.try_recv();
}

Task<Result<quic::BiStream>> connect_through_relay(net::ServerLink& link, const PeerInfo& host) {
    QN_CO_TRY(co_await link.send({PeerToServer::RelayRequest{host.session_id}}));
    co_return co_await net::join_relay(link.connection, host.session_id, host.secret);
}

Task<Result<SessionKeys>> open_session(quic::BiStream& stream, const ConnectRequest& request, const PeerInfo& host) {
    auto own_key = proto::e2e::public_key(request.session_key);
    ViewerToHost hello{ViewerToHost::Hello{host.session_id, host.secret, own_key, request.codecs}};
    QN_CO_TRY(co_await framing::write_msg(stream.send, hello));

    auto read = co_await timeout(opening_deadline, framing::read_msg<HostToViewer>(stream.recv));
    if (!read)
        co_return fail(no_answer_text);
    auto answer = std::move(*read).value_or(std::nullopt);
    if (!answer)
        co_return fail("el otro equipo cerró la conexión");
    if (const auto* close = std::get_if<HostToViewer::Close>(&answer->value))
        co_return fail(close->reason);
    const auto* greeting = std::get_if<HostToViewer::Hello>(&answer->value);
    if (!greeting)
        co_return fail("respuesta inesperada del otro equipo");

    auto keys = proto::e2e::derive_viewer(request.session_key, request.host_key, greeting->ephemeral, host.session_id);
    if (!keys)
        co_return fail(identity_error());
    co_return keys;
}

Task<Result<std::string>> connect_and_run(ConnectRequest& request, SessionQueues queues,
                                          const std::shared_ptr<ViewerDelegate>& delegate,
                                          const std::shared_ptr<ViewerShared>& shared) {
    delegate->on_status("Conectando con el servidor…");
    auto link = QN_CO_TRY(co_await net::connect_server(request.endpoint, request.server));
    auto addrs = net::local_addresses(request.endpoint.port(), request.adapters);
    QN_CO_TRY(co_await link.send({PeerToServer::Connect{protocol_version, request.session_token, std::move(addrs)}}));

    delegate->on_status("Esperando al otro equipo…");
    auto host = QN_CO_TRY(co_await wait_for_host(link));

    delegate->on_status("Abriendo conexión directa…");
    auto stream = request.force_relay ? std::nullopt : co_await connect_directly(request.endpoint, host);
    bool direct = stream.has_value();
    if (!direct) {
        delegate->on_status("Conectando a través del servidor…");
        stream.emplace(QN_CO_TRY(co_await connect_through_relay(link, host)));
    }

    auto keys = QN_CO_TRY(co_await open_session(*stream, request, host));
    request.session_key = {};
    co_return co_await run_session({*std::move(stream), std::move(keys), direct}, std::move(queues), delegate, shared);
}

} // namespace

Task<> session_task(ConnectRequest request, SessionQueues queues, std::shared_ptr<ViewerDelegate> delegate,
                    std::shared_ptr<ViewerShared> shared) {
    auto reason = co_await guarded(connect_and_run(request, std::move(queues), delegate, shared),
                                   Result<std::string>(unexpected_failure_text));
    if (shared->closed_by_app || shared->superseded())
        co_return;
    if (!reason)
        shared->connection_lost = shared->established.load();
    delegate->on_closed(reason ? *reason : reason.error().text());
}

} // namespace qn::viewer

#include "client/src/host/requests.h"

#include "base/src/blocking.h"
#include "client/src/host/session.h"
#include "client/src/host/wake_on_lan.h"
#include "client/src/net/dialled_addresses.h"
#include "client/src/net/server_link.h"
#include "proto/src/framing.h"
#include "proto/src/tls.h"

namespace qn::host {

namespace {

constexpr auto punch_time = 2s;

// As long as a viewer waits for the answer. Without a limit a stranger could hold a connection for ever.
constexpr auto hello_deadline = 20s;

Result<VerifiedToken> verify_request(const ServerToPeer::Incoming& request, const HostShared& shared) {
    const auto& own = shared.credentials;
    auto token = QN_TRY(
        verify_session_token(request.session_token, own.api_keys, own.issuer, shared.remote_id, own.identity_public));
    if (token.session_id != request.session_id)
        return fail("sesión cambiada");
    return token;
}

// Who asks, and whether unattended, is taken from the signed token alone, not from the server's word.
Task<> handle_request(const ServerToPeer::Incoming& request, HostShared& shared) {
    auto token = verify_request(request, shared);
    if (!token) {
        logger.warn("rejected unverifiable session", log::field("error", token.error()));
        co_await shared.server_tx.send({PeerToServer::Reject{request.session_id, "La sesión no se pudo verificar"}});
        co_return;
    }
    shared.pending.lock()->insert_or_assign(request.session_id,
                                            PendingRequest{request.viewer_addrs, *token, request.secret});
    shared.delegate->on_incoming(request.session_id, token->label, token->mode == SessionMode::Unattended);
}

Result<Bytes32> accepted_secret(const std::string& session_id, HostShared& shared) {
    auto pending = shared.pending.lock();
    auto request = pending->find(session_id);
    if (request == pending->end())
        return fail("sesión desconocida");
    if (request->second.state != PendingRequest::State::Accepted)
        return fail("sesión no aceptada");
    return request->second.secret;
}

Task<Result<>> serve_relayed(const std::string& session_id, const std::shared_ptr<HostShared>& shared) {
    auto secret = QN_CO_TRY(accepted_secret(session_id, *shared));
    auto stream = QN_CO_TRY(co_await net::join_relay(shared->server_connection, session_id, secret));
    co_return co_await host_session(std::move(stream), shared, nullptr, Deadline::after(hello_deadline));
}

Task<> relay_session(std::string session_id, std::shared_ptr<HostShared> shared) {
    if (auto served = co_await serve_relayed(session_id, shared); !served)
        shared->delegate->on_error(served.error().within("relay").text());
}

Task<Result<>> serve_direct(const quic::Connection& connection, const std::shared_ptr<HostShared>& shared) {
    auto hello_by = Deadline::after(hello_deadline);
    auto stream = co_await unless(hello_by, connection.accept_bi());
    if (!stream)
        co_return fail(no_hello_text);
    co_return co_await host_session(QN_CO_TRY(*std::move(stream)), shared, &connection, hello_by);
}

Task<> direct_connection(quic::Connection connection, std::shared_ptr<HostShared> shared) {
    if (auto served = co_await serve_direct(connection, shared); !served)
        logger.debug("peer connection failed", log::field("error", served.error()));
}

std::optional<std::vector<SocketAddress>> mark_accepted(const std::string& session_id, HostShared& shared) {
    auto pending = shared.pending.lock();
    auto request = pending->find(session_id);
    if (request == pending->end())
        return std::nullopt;
    request->second.state = PendingRequest::State::Accepted;
    return request->second.viewer_addrs;
}

// No certificate matches its pin. It exists for the packets that it sends, which let the viewer's through.
Task<> punch_attempt(quic::Connection attempt) {
    co_await timeout(punch_time, attempt.handshake());
}

Task<Result<>> serve_messages(quic::RecvStream& signalling, const std::shared_ptr<HostShared>& shared) {
    while (auto message = QN_CO_TRY(co_await proto::framing::read_msg<ServerToPeer>(signalling))) {
        if (const auto* request = std::get_if<ServerToPeer::Incoming>(&message->value))
            co_await handle_request(*request, *shared);
        else if (const auto* relay = std::get_if<ServerToPeer::StartRelay>(&message->value))
            spawn(relay_session(relay->session_id, shared));
        else if (const auto* error = std::get_if<ServerToPeer::Error>(&message->value))
            shared->delegate->on_error(error->message);
        else if (const auto* wake = std::get_if<ServerToPeer::Wake>(&message->value))
            spawn_blocking([macs = wake->macs] { wake_on_lan_task(macs); });
    }
    co_return {};
}

} // namespace

Task<> server_loop(quic::RecvStream signalling, std::shared_ptr<HostShared> shared) {
    auto served = co_await serve_messages(signalling, shared);
    shared->delegate->on_disconnected(served ? net::server_closed_text : served.error().text());
}

Task<> accept_loop(std::shared_ptr<HostShared> shared) {
    while (auto connection = co_await shared->endpoint.accept())
        spawn(direct_connection(*std::move(connection), shared));
}

Task<> accept_task(std::string session_id, std::shared_ptr<HostShared> shared) {
    auto viewer_addrs = mark_accepted(session_id, *shared);
    if (!viewer_addrs)
        co_return;
    co_await shared->server_tx.send({PeerToServer::Accept{session_id, shared->cert_sha256, shared->host_addrs}});

    auto config = proto::tls::client_config({}, proto::tls::peer_alpn);
    if (!config)
        co_return;
    for (const auto& address : net::addresses_to_dial(*viewer_addrs))
        if (auto attempt = shared->endpoint.connect(*config, address, proto::tls::server_name))
            spawn(punch_attempt(*std::move(attempt)));
}

} // namespace qn::host

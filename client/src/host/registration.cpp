#include "client/src/host/registration.h"

#include "client/src/host/session.h"
#include "client/src/net/local_addresses.h"
#include "client/src/net/server_link.h"
#include "proto/src/tls.h"

namespace qn::host {

namespace {

constexpr auto registration_deadline = 20s;

Task<Result<std::string>> register_with(net::ServerLink& link, PeerToServer::Register request) {
    QN_CO_TRY(co_await link.send({std::move(request)}));
    auto read = co_await timeout(registration_deadline, link.read());
    if (!read)
        co_return fail(net::server_silent_text);

    auto answer = QN_CO_TRY(*std::move(read));
    if (!answer)
        co_return fail("respuesta inesperada del servidor: None");
    if (const auto* registered = std::get_if<ServerToPeer::Registered>(&answer->value))
        co_return registered->remote_id;
    if (const auto* error = std::get_if<ServerToPeer::Error>(&answer->value))
        co_return fail(error->message);
    co_return fail("respuesta inesperada del servidor: Some({})", *answer);
}

} // namespace

Task<Result<Run>> run_host(ServerInfo server, std::string device_token, std::vector<netif::Adapter> adapters,
                           HostCredentials credentials, std::shared_ptr<HostDelegate> delegate) {
    auto certificate = QN_CO_TRY(proto::tls::self_signed_cert());
    auto config = QN_CO_TRY(proto::tls::server_config(certificate, proto::tls::peer_alpn));
    config.untrusted_window = stranger_window_bytes;
    auto endpoint = QN_CO_TRY(quic::Endpoint::bind(std::move(config)));
    auto link = QN_CO_TRY(co_await net::connect_server(endpoint, std::move(server), stranger_window_bytes));

    auto addrs = net::local_addresses(endpoint.port(), adapters);
    auto remote_id = QN_CO_TRY(co_await register_with(link, {protocol_version, std::move(device_token), addrs}));
    delegate->on_registered(remote_id);
    co_await link.tx.send({PeerToServer::Ready{}});

    auto shared = std::make_shared<HostShared>(delegate, std::move(credentials), remote_id, endpoint, addrs,
                                               certificate.fingerprint(), link.connection, link.tx);
    co_return Run{std::move(shared), std::move(link.recv)};
}

} // namespace qn::host

/*
 * Plays one side of a session by hand against the scene's real other side. Each constructor talks
 * to the server, gets a stream to the peer and leaves it before the key exchange. `open` then
 * trades the plain opening messages and derives the keys, without which nothing sealed can be sent
 * or read.
 */
#include "tests/support/session/scripted_peer.h"

#include "proto/src/tls.h"

namespace qn::test {

namespace {

namespace e2e = proto::e2e;
namespace tls = proto::tls;

// Drops messages of other kinds on the way, so calls must follow the order in which the server
// sends. Throws when the link has ended.
template <class Kind>
Kind from_server(net::ServerLink& link) {
    for (;;)
        if (auto message = must(await(link.read())).value(); std::holds_alternative<Kind>(message.value))
            return std::get<Kind>(message.value);
}

} // namespace

ScriptedViewer::ScriptedViewer(Scene& scene, std::vector<SocketAddress> listed)
    : host_key(lib::parse_key32(scene.identity.public_key, "").value()) {
    scene.start_host();
    link.emplace(must(await(net::connect_server(endpoint, scene.server.info()))));
    // The token names the public half of `session_key`, the same key that `hello` later shows to
    // the host.
    link->tx.post({PeerToServer::Connect{protocol_version, scene.token_for(to_bytes(e2e::public_key(session_key))),
                                         std::move(listed)}});
    // The server's PeerInfo is read only after the host's app has accepted.
    scene.accept();
    host = from_server<ServerToPeer::PeerInfo>(*link);
    dial();
}

void ScriptedViewer::dial() {
    // Accepts just the certificate whose fingerprint the server passed on.
    auto config = must(tls::client_config(host.cert_sha256, tls::peer_alpn));
    connection = must(endpoint.connect(config, host.host_addrs.at(0), tls::server_name));
    stream.emplace(must(await(connection->open_bi())));
}

ViewerToHost::Hello ScriptedViewer::hello() const {
    return {host.session_id, host.secret, e2e::public_key(session_key), {VideoCodec::H264}};
}

// Both openings travel unsealed, because the keys depend on the host's ephemeral key, which comes
// with its answer.
void ScriptedViewer::open() {
    send_plain({hello()});
    auto answer = must(await(proto::framing::read_msg<HostToViewer>(stream->recv))).value();
    auto ephemeral = std::get<HostToViewer::Hello>(answer.value).ephemeral;
    keys = must(e2e::derive_viewer(session_key, host_key, ephemeral, host.session_id));
}

// Holds the scene's own identity, so the viewer, which was given the matching public key, takes
// this host for the real one.
ScriptedHost::ScriptedHost(Scene& scene, std::optional<std::vector<SocketAddress>> listed)
    : identity{lib::parse_key32(scene.identity.secret, "").value()} {
    auto certificate = must(tls::self_signed_cert());
    auto endpoint = must(quic::Endpoint::bind(must(tls::server_config(certificate, tls::peer_alpn)), localhost));
    link.emplace(must(await(net::connect_server(endpoint, scene.server.info()))));
    link->tx.post({PeerToServer::Register{protocol_version, Scene::remote_id}});
    // Waits for the registration, so that the server knows the remote id when the viewer asks for
    // it.
    from_server<ServerToPeer::Registered>(*link);

    scene.request();
    auto request = from_server<ServerToPeer::Incoming>(*link);
    std::vector<SocketAddress> own{{localhost, endpoint.port()}};
    link->tx.post({PeerToServer::Accept{request.session_id, certificate.fingerprint(), listed.value_or(own)}});
    if (listed) {
        // The server sends this once the direct way has failed. The secret from the request then
        // admits this side to the relay.
        auto session_id = from_server<ServerToPeer::StartRelay>(*link).session_id;
        stream.emplace(must(await(net::join_relay(link->connection, session_id, request.secret))));
    } else {
        connection = await(endpoint.accept()).value();
        stream.emplace(must(await(connection->accept_bi())));
    }
    hello =
        std::get<ViewerToHost::Hello>(must(await(proto::framing::read_msg<ViewerToHost>(stream->recv))).value().value);
}

// Mirrors the viewer's derivation: each side combines its own secrets with the other's public keys
// and the session id. The ephemeral secret is gone when this returns.
void ScriptedHost::open() {
    auto ephemeral = e2e::random_secret();
    keys = must(e2e::derive_host(identity, ephemeral, hello.key, hello.session_id));
    send_plain({HostToViewer::Hello{e2e::public_key(ephemeral)}});
}

} // namespace qn::test

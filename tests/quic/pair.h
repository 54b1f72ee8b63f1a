// Two endpoints on loopback, and a connection between them.
#pragma once

#include "proto/src/tls.h"
#include "quic/src/endpoint.h"
#include "testkit/src/simulated_link.h"
#include "tests/support/helpers.h"

namespace qn::test {

struct Pair : testing::Test {
    /// With the configurations as they are now.
    quic::Connection dial(testkit::SimulatedLink* link = nullptr) {
        if (!listener)
            listener = must(quic::Endpoint::bind(server_config, localhost));
        SocketAddress address{localhost, listener->port()};
        return must(dialler.connect(client_config, link ? link->lead_to(address) : address, "quillnest"));
    }

    /// The server learns of a stream with its first byte, which is consumed here.
    void open_stream() {
        at_client.emplace(must(await(client->open_bi())));
        must(await(at_client->send.write_all({0})));
        at_server.emplace(must(await(server->accept_bi())));
        Bytes first;
        must(await(at_server->recv.fill(first, 1)));
    }

    void connect(testkit::SimulatedLink* link = nullptr) {
        client = dial(link);
        server = await(listener->accept());
        open_stream();
    }

    proto::tls::Certificate certificate = must(proto::tls::self_signed_cert());
    quic::ServerConfig server_config = must(proto::tls::server_config(certificate, "test/1"));
    quic::ClientConfig client_config = must(proto::tls::client_config(certificate.fingerprint(), "test/1"));
    quic::Endpoint dialler = must(quic::Endpoint::bind(std::nullopt, localhost));
    std::optional<quic::Endpoint> listener;
    std::optional<quic::Connection> client, server;
    std::optional<quic::BiStream> at_client, at_server;
};

} // namespace qn::test

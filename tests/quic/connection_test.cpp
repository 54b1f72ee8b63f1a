#include <asio/io_context.hpp>
#include <gnutls/x509.h>

#include "base/src/utility.h"
#include "quic/src/udp.h"
#include "tests/quic/pair.h"

namespace qn::test {
namespace {

using Handshake = Pair;
using Connection = Pair;

Task<> write_in_pieces(quic::SendStream send, Bytes data) {
    constexpr std::size_t piece = 50'000;
    for (std::size_t start = 0; start < data.size(); start += piece)
        co_await send.write_all(to_bytes(ByteView(data).subspan(start, std::min(piece, data.size() - start))));
}

Bytes read_to_end(quic::RecvStream& recv) {
    Bytes all;
    must(await(recv.fill(all, SIZE_MAX)));
    return all;
}

// What a window that is never raised lets through.
Bytes taken_before_the_writer_stalls(quic::SendStream send, quic::RecvStream& recv, const Bytes& data) {
    spawn(write_in_pieces(std::move(send), data));
    Bytes received;
    EXPECT_FALSE(await(timeout(300ms, recv.fill(received, data.size()))));
    return received;
}

TEST_F(Handshake, AWrongPinIsRefused) {
    client_config = must(proto::tls::client_config({}, "test/1"));
    EXPECT_EQ(error_of(await(dial().handshake())),
              "the cryptographic handshake failed: certificate fingerprint mismatch");
}

TEST_F(Handshake, AWrongOrMissingProtocolIsRefusedByTheServer) {
    for (const auto* alpn : {"other/1", ""}) {
        client_config.alpn = alpn;
        EXPECT_EQ(error_of(await(dial().handshake())),
                  "aborted by peer: the cryptographic handshake failed: GNUTLS_A_NO_APPLICATION_PROTOCOL");
    }
}

TEST_F(Handshake, TheRightCertificateWithoutItsKeyIsRefused) {
    auto thief = must(proto::tls::self_signed_cert());
    server_config.credentials = must(quic::make_credentials());
    gnutls_certificate_set_flags(server_config.credentials.get(), GNUTLS_CERTIFICATE_SKIP_KEY_CERT_MATCH);
    gnutls_datum_t der{certificate.der.data(), static_cast<unsigned>(certificate.der.size())};
    gnutls_datum_t key{thief.key.data(), static_cast<unsigned>(thief.key.size())};
    ASSERT_GE(gnutls_certificate_set_x509_key_mem(server_config.credentials.get(), &der, &key, GNUTLS_X509_FMT_DER), 0);
    auto outcome = error_of(await(dial().handshake()));
    EXPECT_TRUE(outcome.starts_with("the cryptographic handshake failed") && !outcome.contains("fingerprint"))
        << outcome;
}

TEST_F(Handshake, APinnedCertificateNeedNotAllowSignatures) {
    gnutls_datum_t der{certificate.der.data(), static_cast<unsigned>(certificate.der.size())};
    gnutls_datum_t key_der{certificate.key.data(), static_cast<unsigned>(certificate.key.size())};
    gnutls_x509_crt_t x509 = nullptr;
    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_crt_init(&x509);
    gnutls_x509_privkey_init(&key);
    OnExit release([&] { gnutls_x509_crt_deinit(x509), gnutls_x509_privkey_deinit(key); });
    must(quic::check_tls(gnutls_x509_crt_import(x509, &der, GNUTLS_X509_FMT_DER)));
    must(quic::check_tls(gnutls_x509_privkey_import(key, &key_der, GNUTLS_X509_FMT_DER)));

    must(quic::check_tls(gnutls_x509_crt_set_key_usage(x509, GNUTLS_KEY_KEY_CERT_SIGN)));
    must(quic::check_tls(gnutls_x509_crt_sign2(x509, x509, key, GNUTLS_DIG_SHA256, 0)));
    std::size_t size = 2048;
    certificate.der.resize(size);
    must(quic::check_tls(gnutls_x509_crt_export(x509, GNUTLS_X509_FMT_DER, certificate.der.data(), &size)));
    certificate.der.resize(size);

    server_config = must(proto::tls::server_config(certificate, "test/1"));
    client_config = must(proto::tls::client_config(certificate.fingerprint(), "test/1"));
    connect();
}

TEST_F(Handshake, NobodyThereTimesOutAndLeavesTheEndpointUsable) {
    auto closed_port = must(quic::Endpoint::bind()).port();
    auto impatient = client_config;
    impatient.transport.idle_timeout = 200ms;
    EXPECT_EQ(error_of(await(must(dialler.connect(impatient, {localhost, closed_port}, "x")).handshake())),
              "timed out");
    EXPECT_EQ(error_of(dialler.connect(client_config, {Ipv6{}, 1}, "x")), "invalid remote address: [::]:1");
    connect();
}

TEST_F(Handshake, AFullEndpointAdmitsNobodyUntilAConnectionEnds) {
    server_config.most_connections = 1;
    connect();
    auto waiting = dial();
    EXPECT_FALSE(await(timeout(300ms, waiting.handshake())));
    client->close(0, "");
    must(await(waiting.handshake()));
}

TEST_F(Handshake, TheOldestUntrustedConnectionMakesWayForANewOne) {
    server_config.untrusted_window = 64 << 10;
    server_config.most_untrusted = 2;
    connect();
    server->trust();
    std::vector<quic::Connection> newer;
    for (int i = 0; i < 3; ++i)
        must(await(newer.emplace_back(dial()).handshake()));
    EXPECT_EQ(await(newer.front().closed()).text(), "closed by peer: 0");
    EXPECT_FALSE(await(timeout(300ms, newer.back().closed())));
    must(await(at_client->send.write_all({1})));
    Bytes received;
    EXPECT_TRUE(must(await(at_server->recv.fill(received, 1))));
}

TEST_F(Connection, AnUntrustedPeerSendsNoMoreThanItsWindowUntilTrusted) {
    server_config.untrusted_window = 64 << 10;
    connect();
    auto data = noise(1'000'000);
    auto received = taken_before_the_writer_stalls(std::move(at_client->send), at_server->recv, data);
    EXPECT_LE(received.size(), server_config.untrusted_window);

    server->trust();
    must(await(at_server->recv.fill(received, data.size())));
    EXPECT_TRUE(received == data);
    open_stream();
    spawn(write_in_pieces(std::move(at_client->send), data));
    EXPECT_TRUE(read_to_end(at_server->recv) == data);
}

// Out of order, what a stranger sends costs more to track than its bytes, so it gets only the stream that it needs.
TEST_F(Connection, AnUntrustedPeerOpensOneStreamAtATimeUntilTrusted) {
    server_config.untrusted_window = 64 << 10;
    connect();
    EXPECT_FALSE(await(timeout(300ms, client->open_bi())));

    server->trust();
    for (std::uint64_t i = 1; i < server_config.transport.peer_bidi_streams; ++i) {
        auto stream = must(await(client->open_bi()));
        must(await(stream.send.write_all({1})));
        Bytes received;
        EXPECT_TRUE(must(await(must(await(server->accept_bi())).recv.fill(received, 1))));
    }
}

// Such as a relay stream, which a stranger may fill. The streams that the peer opens keep the full window.
TEST_F(Connection, AStreamThatWeOpenTakesNoMoreThanItsWindowUntilTrusted) {
    client_config.untrusted_stream_window = 64 << 10;
    connect();
    auto data = noise(1'000'000);
    auto received = taken_before_the_writer_stalls(std::move(at_server->send), at_client->recv, data);
    EXPECT_LE(received.size(), client_config.untrusted_stream_window);

    at_client->recv.trust();
    must(await(at_client->recv.fill(received, data.size())));
    EXPECT_TRUE(received == data);
    auto theirs = must(await(server->open_bi()));
    spawn(write_in_pieces(std::move(theirs.send), data));
    auto ours = must(await(client->accept_bi()));
    EXPECT_TRUE(read_to_end(ours.recv) == data);
}

TEST_F(Connection, AnIdlePeerStaysAndASilentOneTimesOut) {
    client_config.transport.idle_timeout = 1s;
    client_config.transport.keep_alive = 100ms;
    testkit::SimulatedLink link;
    connect(&link);
    EXPECT_FALSE(await(timeout(2500ms, client->closed())));
    link.set_down(true);
    EXPECT_EQ(await(server->closed()).text(), "timed out");
    Bytes nothing;
    EXPECT_EQ(error_of(await(at_client->recv.read(nothing, 1))), "connection lost: timed out");
}

TEST_F(Connection, ThePeerHearsCodeAndReasonAfterTheData) {
    connect();
    must(await(at_client->send.write_all({1, 2})));
    Bytes data;
    must(await(at_server->recv.fill(data, 1)));
    dialler.close(7, "bye");
    EXPECT_EQ(await(server->closed()).text(), "closed by peer: bye (code 7)");
    EXPECT_EQ(error_of(await(at_server->recv.fill(data, 3))), "connection lost: closed by peer: bye (code 7)");
    EXPECT_EQ(data, (Bytes{1, 2}));
    EXPECT_EQ(error_of(await(at_client->send.write_all({1}))), "connection lost: closed");
    EXPECT_EQ(error_of(dialler.connect(client_config, {localhost, 1}, "x")), "endpoint stopping");
}

TEST_F(Connection, DroppingEveryHandleStillDeliversWhatWasWritten) {
    testkit::SimulatedLink link({.delay = 5ms, .loss = 0.05, .reordering = 0.05});
    // The link may lose the server's goodbye. It says it again to what comes while it still knows the connection,
    // such as a keep-alive that comes soon enough.
    client_config.transport.keep_alive = 20ms;
    connect(&link);
    auto data = noise(1'000'000);
    spawn(write_in_pieces(std::move(at_client->send), to_bytes(ByteView(data).first(950'000))));
    Bytes received;
    must(await(at_server->recv.fill(received, SIZE_MAX)));

    must(await(at_server->send.write_all(to_bytes(ByteView(data).last(50'000)))));
    at_server.reset();
    server.reset();
    append(received, read_to_end(at_client->recv));
    EXPECT_TRUE(received == data);
    EXPECT_EQ(await(client->closed()).text(), "closed by peer: 0");
}

TEST_F(Connection, EndedStreamsMakeRoomForMoreAndAStoppedOneFailsItsWriter) {
    connect();
    for (int i = 0; i < 40; ++i)
        open_stream();
    at_server.reset();
    EXPECT_TRUE(
        eventually([&] { return error_of(await(at_client->send.write_all({1}))) == "sending stopped by peer"; }));
}

TEST_F(Connection, StreamsThatNobodyAcceptsMakeNoRoomForMore) {
    connect();
    for (std::uint64_t open = 1; open < server_config.transport.peer_bidi_streams; ++open)
        must(await(client->open_bi()));
    EXPECT_FALSE(await(timeout(300ms, client->open_bi())));
    auto accepted = must(await(server->accept_bi()));
    must(await(client->open_bi()));
}

TEST_F(Connection, AReaderThatStallsHoldsBackItsWriterAndNoOtherStream) {
    connect();
    auto stalled = std::move(*at_server);
    auto data = noise(30'000'000);
    spawn(write_in_pieces(std::move(at_client->send), data));
    open_stream();
    spawn(write_in_pieces(std::move(at_client->send), data));
    EXPECT_TRUE(read_to_end(at_server->recv) == data);
    EXPECT_TRUE(read_to_end(stalled.recv) == data);
}

TEST_F(Connection, OnASlowLinkLittleWaitsBelowTheWriter) {
    constexpr std::size_t bytes_per_second = 500'000, piece = 10'000;
    testkit::SimulatedLink link({.bits_per_second = 8 * bytes_per_second, .delay = 5ms});
    connect(&link);
    auto written = std::make_shared<std::atomic<std::size_t>>();
    ScopedTask writer(spawn([](quic::SendStream send, auto count) -> Task<> {
        while (co_await send.write_all(Bytes(piece)))
            *count += piece;
    }(std::move(at_client->send), written)));
    Bytes received;
    must(await(at_server->recv.fill(received, 2 * bytes_per_second)));
    must(await(at_server->recv.read(received, SIZE_MAX)));
    EXPECT_LT(*written - received.size(), bytes_per_second * 4 / 10);
}

TEST_F(Connection, GarbageAndTruncatedDatagramsAreIgnored) {
    connect();
    asio::io_context context;
    asio::ip::udp::socket stranger(context, quic::udp_address(localhost, 0));
    auto attempt = must(dialler.connect(client_config, quic::socket_address(stranger.local_endpoint()), "x"));
    Bytes initial(2000);
    initial.resize(stranger.receive(asio::buffer(initial)));
    initial.back() ^= 1;

    for (std::uint32_t size = 0; size <= initial.size(); size += 25)
        for (auto port : {listener->port(), dialler.port()})
            for (const auto& datagram : {noise(size, size), to_bytes(ByteView(initial).first(size))})
                stranger.send_to(asio::buffer(datagram), quic::udp_address(localhost, port));
    open_stream();
    EXPECT_FALSE(await(timeout(0s, listener->accept())));
}

} // namespace
} // namespace qn::test

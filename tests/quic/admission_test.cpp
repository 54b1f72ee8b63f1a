// Who gets a place among the connections that are not yet trusted, as strangers see it from outside.
#include <algorithm>

#include <asio/io_context.hpp>

#include "quic/src/retry_tokens.h"
#include "quic/src/udp.h"
#include "testkit/src/changing_path.h"
#include "testkit/src/initials.h"
#include "tests/quic/pair.h"

namespace qn::test {
namespace {

using testkit::capture_initials;
using testkit::is_initial;
using testkit::is_retry;

/// Sends datagrams as a stranger would, from an address of its own, and reads what comes back.
struct RawSocket {
    explicit RawSocket(Ipv4 ip = localhost) : socket(context, quic::udp_address(ip, 0)) {}

    std::uint16_t port() const { return socket.local_endpoint().port(); }

    void send(ByteView datagram, std::uint16_t port) { send_to(datagram, quic::udp_address(localhost, port)); }

    void send_to(ByteView datagram, const quic::UdpAddress& to) {
        socket.send_to(asio::buffer(datagram.data(), datagram.size()), to);
    }

    Bytes receive() {
        std::array<std::uint8_t, 65536> buffer;
        return to_bytes({buffer.data(), socket.receive_from(asio::buffer(buffer), last_sender)});
    }

    asio::io_context context;
    asio::ip::udp::socket socket;
    quic::UdpAddress last_sender;
};

struct Admission : Pair {
    Admission() { server_config.untrusted_window = 64 << 10; }

    std::uint16_t port() {
        if (!listener)
            listener = must(quic::Endpoint::bind(server_config, localhost));
        return listener->port();
    }

    quic::Connection dial_from(const quic::Endpoint& endpoint) {
        return must(endpoint.connect(client_config, {localhost, port()}, "quillnest"));
    }

    bool is_open(const quic::Connection& connection) { return !await(timeout(300ms, connection.closed())); }

    /// One byte each way.
    static void exchange(quic::BiStream& at_client, quic::BiStream& at_server) {
        for (auto* stream : {&at_client, &at_server})
            must(await(stream->send.write_all({7})));
        for (auto* stream : {&at_server, &at_client}) {
            Bytes received;
            must(await(stream->recv.fill(received, 1)));
        }
    }
};

TEST_F(Admission, UnderLoadANewcomerMustFirstAnswerARetry) {
    struct Case {
        std::size_t retry_from;
        bool retry;
    };
    for (auto [retry_from, retry] : {Case{16, false}, Case{0, true}}) {
        server_config.retry_from = retry_from;
        listener.reset();
        // Our own client follows a Retry, and the server's transport parameters then name both connection ids.
        connect();
        must(await(at_client->send.write_all({1})));
        Bytes received;
        EXPECT_TRUE(must(await(at_server->recv.fill(received, 1))));

        RawSocket stranger;
        stranger.send(capture_initials(1, client_config, dialler).at(0), port());
        auto answer = stranger.receive();
        EXPECT_EQ(is_retry(answer), retry) << retry_from;
        EXPECT_EQ(is_initial(answer), !retry) << retry_from;
    }
}

// Another server's token, as a forger could also make one, is refused with a close and starts nothing.
TEST_F(Admission, ATokenThatTheServerDidNotGiveStartsNothing) {
    RawSocket other_server;
    auto attempt = must(dialler.connect(client_config, {localhost, other_server.port()}, "quillnest"));
    auto first = other_server.receive();
    ngtcp2_pkt_hd header{};
    ASSERT_EQ(ngtcp2_accept(&header, first.data(), first.size()), 0);
    std::array<std::uint8_t, 1500> retry;
    other_server.send_to(quic::RetryTokens().retry(header, other_server.last_sender, retry), other_server.last_sender);
    auto with_token = other_server.receive();

    RawSocket forger;
    forger.send(with_token, port());
    // A close, and not the first flight of a handshake, which fills a datagram.
    auto answer = forger.receive();
    EXPECT_TRUE(is_initial(answer));
    EXPECT_LT(answer.size(), 1200U);
    EXPECT_FALSE(await(timeout(300ms, listener->accept())));
}

// An Initial whose header reads well but whose packet cannot be opened starts nothing, and so pushes nobody out.
TEST_F(Admission, ADatagramThatStartsNoConnectionTakesNobodysPlace) {
    server_config.most_untrusted = 1;
    server_config.most_handshaking = 1;
    connect();
    RawSocket stranger({127, 0, 0, 2});
    for (auto initial : capture_initials(4, client_config, dialler)) {
        initial.back() ^= 0xFF;
        stranger.send(initial, port());
    }
    EXPECT_TRUE(is_open(*client));
}

TEST_F(Admission, OneAddressGetsOnlyItsShareAndPushesNobodyOut) {
    server_config.most_untrusted_per_address = 2;
    auto elsewhere = must(quic::Endpoint::bind(std::nullopt, {127, 0, 0, 2}));
    auto other = dial_from(elsewhere);
    must(await(other.handshake()));
    std::vector<quic::Connection> own;
    for (int i = 0; i < 2; ++i)
        must(await(own.emplace_back(dial_from(dialler)).handshake()));
    auto third = dial_from(dialler);
    EXPECT_FALSE(await(timeout(300ms, third.handshake())));
    EXPECT_TRUE(is_open(own.front()) && is_open(other));

    // The third answered a Retry, and its token is ignored. Its place is free once one of its own has gone, and the
    // third's next Initial gets in.
    own.front().close(0, "");
    must(await(third.handshake()));
}

// Attempts that come together may all be let in before any has finished its handshake: the share holds once they do.
TEST_F(Admission, AttemptsThatComeTogetherLeaveAnAddressOnlyItsShare) {
    server_config.most_untrusted_per_address = 2;
    std::vector<quic::Connection> own;
    for (int i = 0; i < 5; ++i)
        own.push_back(dial_from(dialler));
    auto let_in = [&](const auto& connection) {
        return await(timeout(1s, connection.handshake())) && is_open(connection);
    };
    EXPECT_EQ(std::ranges::count_if(own, let_in), 2);
}

// A client whose address changes answers the checks of its new one, and counts there from then on: where that address
// already holds its share, only if it is trusted.
TEST_F(Admission, AClientThatMovesCountsAtItsNewAddressOnceItHasAnswered) {
    struct Case {
        const char* move;
        Ipv4 from, to;
        bool trusted, stays;
    };
    constexpr Ipv4 full{127, 0, 0, 3};
    server_config.most_untrusted_per_address = 2;
    auto at_full = must(quic::Endpoint::bind(std::nullopt, full));
    std::vector<quic::Connection> there, accepted;
    for (int i = 0; i < 2; ++i) {
        must(await(there.emplace_back(dial_from(at_full)).handshake()));
        accepted.push_back(await(listener->accept()).value());
    }

    for (auto [move, from, to, trusted, stays] :
         {Case{"to another port", {127, 0, 0, 4}, {127, 0, 0, 4}, false, true},
          Case{"to another address", {127, 0, 0, 5}, {127, 0, 0, 6}, false, true},
          Case{"onto a full address", {127, 0, 0, 7}, full, false, false},
          Case{"onto a full address, trusted", {127, 0, 0, 8}, full, true, true}}) {
        testkit::ChangingPath path({localhost, port()}, from);
        auto client = must(dialler.connect(client_config, path.entrance(), "quillnest"));
        auto at_client = must(await(client.open_bi()));
        must(await(at_client.send.write_all({0})));
        auto server = await(listener->accept()).value();
        auto at_server = must(await(server.accept_bi()));
        Bytes first;
        must(await(at_server.recv.fill(first, 1)));
        if (trusted)
            server.trust();

        path.move_to(to);
        exchange(at_client, at_server);
        EXPECT_TRUE(eventually([&] { return server.remote_address() == path.address(); })) << move;
        EXPECT_EQ(is_open(client), stays) << move;
        if (stays)
            exchange(at_client, at_server);
    }
    EXPECT_TRUE(is_open(there.front()) && is_open(there.back()));
}

// The first handshake never ends, and the second pushes it out. Its place is free at once, not three probe
// time-outs later, so the third gets in on its first Initial.
TEST_F(Admission, AConnectionPushedOutInItsHandshakeLeavesAtOnce) {
    server_config.most_connections = 2;
    server_config.most_handshaking = 1;
    RawSocket silent({127, 0, 0, 2});
    auto initials = capture_initials(2, client_config, dialler);
    for (const auto& initial : initials) {
        silent.send(initial, port());
        EXPECT_TRUE(is_initial(silent.receive()));
    }
    auto newcomer = dial();
    EXPECT_TRUE(await(timeout(500ms, newcomer.handshake())));
}

} // namespace
} // namespace qn::test

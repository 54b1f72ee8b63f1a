// What no honest peer does, and what GnuTLS and ngtcp2 each leave to the other to refuse. Unchecked, each of these
// ends the victim's process. The linker puts the misdeeds between the two libraries.
#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2.h>

#include "tests/quic/pair.h"

namespace qn::test {
namespace {

enum class Misdeed {
    None,
    TlsKeyUpdate,
    NoClientParameters,
    NoServerParameters,
    OnlyUnidirectionalStreams, ///< opened by the client in place of bidirectional ones
    NoRandomness, ///< for what ngtcp2 asks: single bytes, unlike the connection ids and reset tokens of our own
    EndlessClientHello,
    EndlessServerFlight,
};

constinit std::atomic<Misdeed> misdeed = Misdeed::None;
constinit std::atomic<int> random_failures = 0;

struct HostilePeer : Pair {
    ~HostilePeer() override { misdeed = Misdeed::None; }
};

TEST_F(HostilePeer, ATlsKeyUpdateIsIgnored) {
    misdeed = Misdeed::TlsKeyUpdate;
    connect();
    must(await(at_server->send.write_all({1})));
    Bytes answer;
    EXPECT_TRUE(must(await(at_client->recv.fill(answer, 1))));
}

TEST_F(HostilePeer, AHandshakeWithoutTransportParametersIsRefused) {
    for (auto one : {Misdeed::NoClientParameters, Misdeed::NoServerParameters}) {
        misdeed = one;
        auto outcome = error_of(await(dial().handshake()));
        EXPECT_TRUE(outcome.ends_with("the cryptographic handshake failed: GNUTLS_A_MISSING_EXTENSION")) << outcome;
    }
}

// TLS would keep the unfinished message whole, for as long as the handshake may take.
TEST_F(HostilePeer, AnEndlessFirstMessageIsRefusedAtTheBound) {
    struct Case {
        Misdeed misdeed;
        std::string_view at_client, at_server;
    };
    constexpr std::string_view too_long = "the peer's handshake messages were too long",
                               exceeded = "aborted by peer: 13";
    for (auto [one, at_client, at_server] : {Case{Misdeed::EndlessClientHello, exceeded, too_long},
                                             Case{Misdeed::EndlessServerFlight, too_long, exceeded}}) {
        misdeed = one;
        auto connection = dial();
        auto accepted = await(listener->accept());
        ASSERT_TRUE(accepted);
        EXPECT_EQ(error_of(await(connection.handshake())), at_client);
        EXPECT_EQ(error_of(await(accepted->handshake())), at_server);
    }
}

// The peer's limit is on streams open at one time.
TEST_F(HostilePeer, UnidirectionalStreamsThatCloseMakeRoomForMore) {
    connect();
    misdeed = Misdeed::OnlyUnidirectionalStreams;
    for (int i = 0; i < 40; ++i) {
        auto stream = must(await(client->open_bi()));
        must(await(stream.send.write_all({1, 2, 3})));
    }
    misdeed = Misdeed::None;
    open_stream();
}

TEST_F(HostilePeer, AFailingRandomSourceEndsNoProcess) {
    misdeed = Misdeed::NoRandomness;
    connect();
    Bytes received;
    must(await(at_client->send.write_all({1})));
    EXPECT_TRUE(must(await(at_server->recv.fill(received, 1))));
    EXPECT_GT(random_failures.load(), 0);
}

} // namespace

extern "C" int __real_ngtcp2_conn_open_bidi_stream(ngtcp2_conn*, std::int64_t*, void*);

extern "C" int __wrap_ngtcp2_conn_open_bidi_stream(ngtcp2_conn* conn, std::int64_t* id, void* user_data) {
    if (misdeed == Misdeed::OnlyUnidirectionalStreams && !ngtcp2_conn_is_server(conn))
        return ngtcp2_conn_open_uni_stream(conn, id, user_data);
    return __real_ngtcp2_conn_open_bidi_stream(conn, id, user_data);
}

extern "C" int __real_gnutls_rnd(gnutls_rnd_level_t, void*, std::size_t);

extern "C" int __wrap_gnutls_rnd(gnutls_rnd_level_t level, void* data, std::size_t size) {
    if (misdeed == Misdeed::NoRandomness && size < 8) {
        ++qn::test::random_failures;
        return GNUTLS_E_RANDOM_FAILED;
    }
    return __real_gnutls_rnd(level, data, size);
}

extern "C" ngtcp2_ssize __real_ngtcp2_conn_encode_local_transport_params(ngtcp2_conn*, std::uint8_t*, std::size_t);

extern "C" ngtcp2_ssize __wrap_ngtcp2_conn_encode_local_transport_params(ngtcp2_conn* conn, std::uint8_t* out,
                                                                         std::size_t size) {
    // Goes out with the end of the handshake.
    constexpr std::array<std::uint8_t, 5> key_update{24, 0, 0, 1, 0};
    if (misdeed == Misdeed::TlsKeyUpdate)
        ngtcp2_conn_submit_crypto_data(conn, NGTCP2_ENCRYPTION_LEVEL_1RTT, key_update.data(), key_update.size());
    if (misdeed == (ngtcp2_conn_is_server(conn) ? Misdeed::NoServerParameters : Misdeed::NoClientParameters))
        return 0;
    // Goes out ahead of what TLS writes: the first message at its level, whose header claims the most that one may
    // hold, followed by a megabyte of it.
    if (misdeed == (ngtcp2_conn_is_server(conn) ? Misdeed::EndlessServerFlight : Misdeed::EndlessClientHello)) {
        constexpr std::uint8_t client_hello = 1, encrypted_extensions = 8;
        std::vector<std::uint8_t> message(1 << 20);
        message[0] = ngtcp2_conn_is_server(conn) ? encrypted_extensions : client_hello;
        std::fill_n(message.begin() + 1, 3, 0xFF);
        ngtcp2_conn_submit_crypto_data(
            conn, ngtcp2_conn_is_server(conn) ? NGTCP2_ENCRYPTION_LEVEL_HANDSHAKE : NGTCP2_ENCRYPTION_LEVEL_INITIAL,
            message.data(), message.size());
    }
    return __real_ngtcp2_conn_encode_local_transport_params(conn, out, size);
}

} // namespace qn::test

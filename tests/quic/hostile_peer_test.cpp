// What no honest peer does, and what GnuTLS and ngtcp2 each leave to the other to refuse. Unchecked, each of these
// ends the victim's process. The linker puts the misdeeds between the two libraries.
#include <ngtcp2/ngtcp2.h>

#include "tests/quic/pair.h"

namespace qn::test {
namespace {

enum class Misdeed { None, TlsKeyUpdate, NoClientParameters, NoServerParameters };

constinit std::atomic<Misdeed> misdeed = Misdeed::None;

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

} // namespace

extern "C" ngtcp2_ssize __real_ngtcp2_conn_encode_local_transport_params(ngtcp2_conn*, std::uint8_t*, std::size_t);

extern "C" ngtcp2_ssize __wrap_ngtcp2_conn_encode_local_transport_params(ngtcp2_conn* conn, std::uint8_t* out,
                                                                         std::size_t size) {
    // Goes out with the end of the handshake.
    constexpr std::array<std::uint8_t, 5> key_update{24, 0, 0, 1, 0};
    if (misdeed == Misdeed::TlsKeyUpdate)
        ngtcp2_conn_submit_crypto_data(conn, NGTCP2_ENCRYPTION_LEVEL_1RTT, key_update.data(), key_update.size());
    if (misdeed == (ngtcp2_conn_is_server(conn) ? Misdeed::NoServerParameters : Misdeed::NoClientParameters))
        return 0;
    return __real_ngtcp2_conn_encode_local_transport_params(conn, out, size);
}

} // namespace qn::test

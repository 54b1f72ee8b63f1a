#include <ngtcp2/ngtcp2.h>

#include "tests/quic/pair.h"

namespace qn::test {
namespace {

constinit std::atomic<bool> hostile = false;

using HostilePeer = Pair;

TEST_F(HostilePeer, ATlsKeyUpdateDoesNotEndTheProcess) {
    hostile = true;
    connect();
    hostile = false;
    must(await(at_server->send.write_all({1})));
    Bytes answer;
    EXPECT_TRUE(must(await(at_client->recv.fill(answer, 1))));
}

} // namespace
} // namespace qn::test

// The linker puts this in the way of every new connection. What it queues goes out with the end of the handshake.
extern "C" void __real_ngtcp2_conn_set_tls_native_handle(ngtcp2_conn* conn, void* session);
extern "C" void __wrap_ngtcp2_conn_set_tls_native_handle(ngtcp2_conn* conn, void* session) {
    constexpr std::array<std::uint8_t, 5> key_update{24, 0, 0, 1, 0};
    if (qn::test::hostile)
        ngtcp2_conn_submit_crypto_data(conn, NGTCP2_ENCRYPTION_LEVEL_1RTT, key_update.data(), key_update.size());
    __real_ngtcp2_conn_set_tls_native_handle(conn, session);
}

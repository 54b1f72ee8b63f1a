#include "tests/endurance/forged_frames.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include <asio/ip/udp.hpp>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include "tests/endurance/scattered_pieces.h"

namespace qn::test {

namespace {

constexpr std::uint8_t long_header_bit = 0x80;

struct Forgery {
    std::mutex mutex;
    std::set<asio::ip::udp::endpoint> locals;
    std::uint64_t gaps = 0;
    std::map<ngtcp2_conn*, ScatteredPieces> connections;
};

Forgery& forgery() {
    static auto* one = new Forgery;
    return *one;
}

thread_local ngtcp2_conn* writing = nullptr;

bool is_forged(ngtcp2_conn* conn, const std::set<asio::ip::udp::endpoint>& locals) {
    if (!conn || locals.empty() || ngtcp2_conn_is_server(conn))
        return false;
    const auto& local = ngtcp2_conn_get_path(conn)->local;
    asio::ip::udp::endpoint address;
    if (static_cast<std::size_t>(local.addrlen) > address.capacity())
        return false;
    std::memcpy(address.data(), local.addr, local.addrlen);
    address.resize(local.addrlen);
    return locals.contains(address);
}

// Every other byte of each stream that the host lets it open, within the host's windows, after the handshake data.
ScatteredPieces plan_for(ngtcp2_conn* conn, std::uint64_t gaps) {
    const auto& host = *ngtcp2_conn_get_remote_transport_params(conn);
    std::vector<Scatter> plan{widest_handshake_scatter(1)};
    plan[0].count = std::min(plan[0].count, gaps);
    gaps -= plan[0].count;
    std::vector<std::int64_t> streams;
    for (std::uint64_t i = 0; i < host.initial_max_streams_bidi; ++i)
        streams.push_back(static_cast<std::int64_t>(4 * i));
    for (std::uint64_t i = 0; i < host.initial_max_streams_uni; ++i)
        streams.push_back(static_cast<std::int64_t>(4 * i + 2));
    if (streams.empty())
        return ScatteredPieces(std::move(plan));
    auto reach = std::min(
        {host.initial_max_data / streams.size(), host.initial_max_stream_data_bidi_remote, 2 * most_gaps_kept});
    for (auto id : streams) {
        auto count = std::min(reach / 2, gaps);
        gaps -= count;
        plan.push_back({.stream = id, .first = 1, .stride = 2, .count = count});
    }
    return ScatteredPieces(std::move(plan));
}

} // namespace

ForgedFrames::ForgedFrames(std::span<const asio::ip::udp::endpoint> locals, std::uint64_t gaps) {
    std::lock_guard lock(forgery().mutex);
    forgery().locals = {locals.begin(), locals.end()};
    forgery().gaps = gaps;
}

ForgedFrames::~ForgedFrames() {
    std::lock_guard lock(forgery().mutex);
    forgery().locals.clear();
    forgery().connections.clear();
}

} // namespace qn::test

using qn::test::forgery;
using qn::test::writing;

extern "C" ngtcp2_ssize __real_ngtcp2_conn_writev_stream_versioned(ngtcp2_conn*, ngtcp2_path*, int, ngtcp2_pkt_info*,
                                                                   std::uint8_t*, std::size_t, ngtcp2_ssize*,
                                                                   std::uint32_t, std::int64_t, const ngtcp2_vec*,
                                                                   std::size_t, ngtcp2_tstamp);

extern "C" ngtcp2_ssize __wrap_ngtcp2_conn_writev_stream_versioned(ngtcp2_conn* conn, ngtcp2_path* path, int version,
                                                                   ngtcp2_pkt_info* info, std::uint8_t* out,
                                                                   std::size_t size, ngtcp2_ssize* taken,
                                                                   std::uint32_t flags, std::int64_t stream,
                                                                   const ngtcp2_vec* data, std::size_t count,
                                                                   ngtcp2_tstamp now) {
    writing = conn;
    auto written = __real_ngtcp2_conn_writev_stream_versioned(conn, path, version, info, out, size, taken, flags,
                                                              stream, data, count, now);
    writing = nullptr;
    return written;
}

extern "C" int __real_ngtcp2_crypto_encrypt_cb(std::uint8_t*, const ngtcp2_crypto_aead*, const ngtcp2_crypto_aead_ctx*,
                                               const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t,
                                               const std::uint8_t*, std::size_t);

extern "C" int __wrap_ngtcp2_crypto_encrypt_cb(std::uint8_t* out, const ngtcp2_crypto_aead* aead,
                                               const ngtcp2_crypto_aead_ctx* context, const std::uint8_t* plain,
                                               std::size_t size, const std::uint8_t* nonce, std::size_t nonce_size,
                                               const std::uint8_t* header, std::size_t header_size) {
    qn::Bytes forged;
    if (header_size > 0 && (header[0] & qn::test::long_header_bit) == 0) {
        std::lock_guard lock(forgery().mutex);
        if (qn::test::is_forged(writing, forgery().locals)) {
            auto [entry, added] = forgery().connections.try_emplace(writing, std::vector<qn::test::Scatter>{});
            if (added)
                entry->second = qn::test::plan_for(writing, forgery().gaps);
            forged.resize(size);
            entry->second.write(forged);
            plain = forged.data();
        }
    }
    return __real_ngtcp2_crypto_encrypt_cb(out, aead, context, plain, size, nonce, nonce_size, header, header_size);
}

extern "C" void __real_ngtcp2_conn_del(ngtcp2_conn*);

// Another connection may later have the same address.
extern "C" void __wrap_ngtcp2_conn_del(ngtcp2_conn* conn) {
    {
        std::lock_guard lock(forgery().mutex);
        forgery().connections.erase(conn);
    }
    __real_ngtcp2_conn_del(conn);
}

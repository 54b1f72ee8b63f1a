#include "bench/figures.h"
#include "bench/measure.h"
#include "examples/console.h"
#include "proto/src/tls.h"
#include "quic/src/endpoint.h"
#include "testkit/src/child_process.h"

namespace qn::bench {

namespace {

namespace tls = proto::tls;

constexpr std::size_t piece_bytes = 64 << 10;

// The other side ends its half when it has read everything.
Task<> send_everything(quic::Connection connection) {
    auto stream = (co_await connection.open_bi()).value();
    const Bytes piece(piece_bytes, 1);
    for (std::size_t sent = 0; sent < large_file_bytes; sent += piece_bytes)
        (co_await stream.send.write_all(piece)).value();
    Bytes nothing;
    (co_await stream.recv.read(nothing, 1)).value();
}

Task<> read_everything(quic::Connection connection) {
    auto stream = (co_await connection.accept_bi()).value();
    Bytes piece;
    for (std::size_t read = 0; read < large_file_bytes; read += piece_bytes) {
        piece.clear();
        if (!(co_await stream.recv.fill(piece, piece_bytes)).value())
            throw std::runtime_error("the stream ended early");
    }
}

} // namespace

double stream_rate() {
    testkit::ChildProcess drain("qn_bench", {"--drain"});
    auto config = tls::client_config(tls::parse_fingerprint(drain.hear("fingerprint")).value(), "bench").value();
    SocketAddress address{localhost, static_cast<std::uint16_t>(std::stoi(drain.hear("port")))};
    auto endpoint = quic::Endpoint::bind(std::nullopt, localhost).value();
    return large_file_bytes /
           seconds_for([&] { block_on(send_everything(endpoint.connect(config, address, tls::server_name).value())); });
}

void drain_stream() {
    auto certificate = tls::self_signed_cert().value();
    auto endpoint = quic::Endpoint::bind(tls::server_config(certificate, "bench").value(), localhost).value();
    example::say("fingerprint", example::to_hex(to_bytes(certificate.fingerprint())));
    example::say("port", endpoint.port());
    block_on(read_everything(block_on(endpoint.accept()).value()));
    std::cin.get();
}

} // namespace qn::bench

#include "testkit/src/initials.h"

#include <asio/io_context.hpp>

#include "quic/src/udp.h"

namespace qn::testkit {

namespace {

// The first byte of a long header in QUIC version 1: the form and fixed bits, then the type.
constexpr std::uint8_t long_header_type = 0xF0, initial_type = 0xC0, retry_type = 0xF0;

} // namespace

bool is_initial(ByteView datagram) {
    return !datagram.empty() && (datagram[0] & long_header_type) == initial_type;
}

bool is_retry(ByteView datagram) {
    return !datagram.empty() && (datagram[0] & long_header_type) == retry_type;
}

std::vector<Bytes> capture_initials(std::size_t count, const quic::ClientConfig& config,
                                    const quic::Endpoint& dialler) {
    asio::io_context context;
    asio::ip::udp::socket sink(context, quic::udp_address(localhost, 0));
    auto target = quic::socket_address(sink.local_endpoint());
    std::vector<Bytes> initials;
    std::vector<quic::Connection> dialled;
    std::array<std::uint8_t, 65536> buffer;
    while (initials.size() < count) {
        auto connection = dialler.connect(config, target, "quillnest");
        if (!connection)
            throw std::runtime_error(connection.error().text());
        dialled.push_back(*std::move(connection));
        quic::UdpAddress from;
        auto size = sink.receive_from(asio::buffer(buffer), from);
        if (is_initial({buffer.data(), size}))
            initials.push_back(to_bytes({buffer.data(), size}));
    }
    return initials;
}

} // namespace qn::testkit

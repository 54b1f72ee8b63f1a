/*
 * Opens an IPv4 UDP socket and sends through it, in one call for many datagrams where the system
 * can. `bind` turns asio's exceptions into a `Result`. Sending reports no failure: a datagram that
 * the system does not take is lost like any other, and QUIC resends what matters.
 */
#include "quic/src/udp.h"

#include "base/src/runtime.h"
#include "base/src/text.h"

namespace qn::quic {

namespace {
constexpr int socket_buffer_bytes = 4 << 20;
}

UdpAddress udp_address(Ipv4 ip, std::uint16_t port) {
    return {asio::ip::address_v4({ip}), port};
}

SocketAddress socket_address(const UdpAddress& address) {
    return {Ipv4(address.address().to_v4().to_bytes()), address.port()};
}

Result<UdpSocket> UdpSocket::bind(Ipv4 ip, std::uint16_t port) {
    auto& context = lib::core_runtime().transport;
    try {
        UdpSocket udp(asio::ip::udp::socket(context, udp_address(ip, port)));
        // Read back from the system, which picks the port when 0 was asked for.
        udp.address_ = udp.socket_.local_endpoint();
        udp.socket_.non_blocking(true);
        // Larger buffers only help, so a system that refuses them does not make `bind` fail.
        asio::error_code optional;
        udp.socket_.set_option(asio::socket_base::receive_buffer_size(socket_buffer_bytes), optional);
        udp.socket_.set_option(asio::socket_base::send_buffer_size(socket_buffer_bytes), optional);
        udp.tune_for_system();
        return udp;
    } catch (const std::system_error& error) {
        return fail(to_valid_utf8(error.code().message()));
    }
}

void UdpSocket::send(const UdpAddress& to, ByteView data, std::size_t segment) {
    if (data.size() > segment && segments_) {
        if (send_segmented(to, data, segment))
            return;
        // After one failure this socket stops trying, and this call goes on to send everything
        // singly.
        segments_ = false;
    }
    // Only the last datagram may be shorter: 3000 bytes in segments of 1200 go as 1200, 1200 and
    // 600. `segment` must not be 0, or the loop would not advance.
    for (std::size_t start = 0; start < data.size(); start += segment) {
        auto datagram = text_of(data).substr(start, segment);
        ::sendto(socket_.native_handle(), datagram.data(), static_cast<int>(datagram.size()), 0, to.data(),
                 static_cast<socklen_t>(to.size()));
    }
}

void UdpSocket::close() {
    asio::error_code ignored;
    socket_.close(ignored);
}

} // namespace qn::quic

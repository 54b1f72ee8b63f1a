// One IPv4 UDP socket that moves datagrams in batches, with the system's offloads where it has them.
// Receiving and closing belong to the transport thread; one thread at a time may send.
#pragma once

#include <functional>
#include <memory>

#include <asio/ip/udp.hpp>

#include "base/src/address.h"
#include "base/src/bytes.h"

namespace qn::quic {

using UdpAddress = asio::ip::udp::endpoint;

UdpAddress udp_address(Ipv4 ip, std::uint16_t port);
SocketAddress socket_address(const UdpAddress& address);

struct Datagram {
    UdpAddress from;
    ByteView data;
};

/// The most that one `UdpSocket::send` takes.
constexpr std::size_t max_batch_bytes = 65000;

class UdpSocket {
public:
    using Handler = std::function<void(std::span<const Datagram>)>;

    static Result<UdpSocket> bind(Ipv4 ip, std::uint16_t port);

    const UdpAddress& address() const { return address_; }

    /// Sends `data` as datagrams of `segment` bytes, the last one perhaps shorter.
    /// A datagram that the system refuses is lost, as it could be on the way.
    void send(const UdpAddress& to, ByteView data, std::size_t segment);

    /// Hands on whatever arrives, until `close`. The handler must keep this socket alive.
    void receive(Handler handler);
    void close();

private:
    explicit UdpSocket(asio::ip::udp::socket socket) : socket_(std::move(socket)) {}

    void tune_for_system();
    bool send_segmented(const UdpAddress& to, ByteView data, std::size_t segment);

    asio::ip::udp::socket socket_;
    UdpAddress address_;
    bool segments_ = false;
    std::vector<Datagram> batch_;
    Bytes buffer_;
};

/// While it lives, timers are good to about a millisecond, as pacing needs. That costs power on Windows.
class FineTimers {
public:
    FineTimers() { request(true); }
    FineTimers(const FineTimers&) = delete;
    FineTimers& operator=(const FineTimers&) = delete;
    ~FineTimers() { request(false); }

private:
    static void request(bool fine);
};

} // namespace qn::quic

#include "client/src/netif/adapters.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

namespace qn::netif {

namespace {

// Connecting a UDP socket only makes the system choose a route.
std::optional<asio::ip::address> source_towards(const char* destination) {
    try {
        asio::ip::udp::endpoint remote(asio::ip::make_address(destination), 1);
        asio::io_context context;
        asio::ip::udp::socket socket(context, {remote.protocol(), 0});
        socket.connect(remote);
        return socket.local_endpoint().address();
    } catch (const asio::system_error&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<IpAddress> local_address() {
    if (auto source = source_towards("10.254.254.254"))
        return Ipv4(source->to_v4().to_bytes());
    if (auto source = source_towards("fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"))
        return Ipv6(source->to_v6().to_bytes());
    return std::nullopt;
}

} // namespace qn::netif

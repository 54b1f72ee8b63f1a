#include "base/src/address.h"

#include <asio/ip/udp.hpp>

#include "base/src/blocking.h"
#include "base/src/runtime.h"
#include "base/src/text.h"

namespace qn {

namespace {

SocketAddress socket_address(const asio::ip::address& ip, std::uint16_t port) {
    if (ip.is_v4())
        return {Ipv4(ip.to_v4().to_bytes()), port};
    return {Ipv6(ip.to_v6().to_bytes()), port};
}

Result<std::vector<SocketAddress>> look_up(const std::string& host, std::uint16_t port) {
    asio::error_code error;
    asio::ip::udp::resolver resolver(lib::core_runtime().transport);
    auto found = resolver.resolve(host, "0", asio::ip::resolver_base::numeric_service, error);
    if (error)
        return fail(to_valid_utf8(error.message()));
    std::vector<SocketAddress> addresses;
    for (const auto& entry : found)
        addresses.push_back(socket_address(entry.endpoint().address(), port));
    return addresses;
}

} // namespace

std::string to_string(Ipv4 ip) {
    return fmt::format("{}", fmt::join(ip, "."));
}

std::string format_as(const SocketAddress& address) {
    if (const auto* ip = std::get_if<Ipv4>(&address.ip))
        return fmt::format("{}:{}", to_string(*ip), address.port);
    return fmt::format("[{}]:{}", asio::ip::address_v6(std::get<Ipv6>(address.ip)).to_string(), address.port);
}

Task<Result<std::vector<SocketAddress>>> resolve(std::string host, std::uint16_t port) {
    // The system would read either as another name than the one given.
    if (host.empty() || host.contains('\0'))
        co_return fail("not a host name");
    asio::error_code not_a_literal;
    auto literal = asio::ip::make_address(host, not_a_literal);
    if (!not_a_literal)
        co_return std::vector{socket_address(literal, port)};
    co_return co_await run_blocking([host = std::move(host), port] { return look_up(host, port); });
}

} // namespace qn

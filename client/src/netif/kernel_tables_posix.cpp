#include "client/src/netif/kernel_tables.h"

#include <map>

#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/src/bytes.h"
#include "base/src/utility.h"

namespace qn::netif {

namespace {

/// The value at the start of `bytes`, if they are enough.
template <class T>
std::optional<T> read_as(ByteView bytes) {
    T value;
    if (bytes.size() < sizeof value)
        return std::nullopt;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

/// Messages and their attributes are both chains of a header that holds the whole length, a body, and padding.
template <class Header, class Length>
void for_each_part(ByteView chain, Length Header::* length, auto visit) {
    while (auto header = read_as<Header>(chain)) {
        std::size_t size = *header.*length;
        if (size < sizeof(Header) || size > chain.size())
            return;
        visit(*header, chain.first(size).subspan(sizeof(Header)));
        chain = chain.subspan(std::min<std::size_t>(NLMSG_ALIGN(size), chain.size()));
    }
}

template <class Header>
struct Row {
    Header header;
    std::map<std::uint16_t, Bytes> attributes;
};

template <class Header>
std::vector<Row<Header>> read_table(std::uint16_t request_type) {
    std::vector<Row<Header>> rows;
    int kernel = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (kernel < 0)
        return rows;
    OnExit close_socket([&] { close(kernel); });

    struct {
        nlmsghdr message;
        Header every_family;
    } request{{.nlmsg_len = sizeof request, .nlmsg_type = request_type, .nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP}};
    bool more = send(kernel, &request, sizeof request, 0) >= 0;

    auto take_message = [&](const nlmsghdr& message, ByteView body) {
        if (message.nlmsg_type == NLMSG_DONE || message.nlmsg_type == NLMSG_ERROR) {
            more = false;
        } else if (auto header = read_as<Header>(body)) {
            auto& attributes = rows.emplace_back(Row<Header>{*header}).attributes;
            for_each_part(body.subspan(sizeof(Header)), &rtattr::rta_len,
                          [&](rtattr attribute, ByteView value) { attributes[attribute.rta_type] = to_bytes(value); });
        }
    };
    constexpr std::size_t largest_datagram = 32 * 1024;
    Bytes buffer(largest_datagram);
    while (more) {
        auto size = TEMP_FAILURE_RETRY(recv(kernel, buffer.data(), buffer.size(), 0));
        if (size <= 0)
            break;
        for_each_part(ByteView(buffer).first(size), &nlmsghdr::nlmsg_len, take_message);
    }
    return rows;
}

std::optional<IpAddress> to_ip(int family, ByteView bytes) {
    if (family == AF_INET)
        return read_as<Ipv4>(bytes);
    if (family == AF_INET6)
        return read_as<Ipv6>(bytes);
    return std::nullopt;
}

} // namespace

std::vector<DefaultRoute> default_routes() {
    std::vector<DefaultRoute> routes;
    for (auto& [route, attributes] : read_table<rtmsg>(RTM_GETROUTE)) {
        auto index = read_as<std::uint32_t>(attributes[RTA_OIF]);
        auto gateway = to_ip(route.rtm_family, attributes[RTA_GATEWAY]);
        if (route.rtm_dst_len == 0 && index && gateway)
            routes.push_back({*index, *gateway});
    }
    return routes;
}

std::optional<MacAddress> neighbour_mac(const Adapter& adapter, const IpAddress& neighbour) {
    for (auto& [entry, attributes] : read_table<ndmsg>(RTM_GETNEIGH))
        if (std::cmp_equal(entry.ndm_ifindex, adapter.index) &&
            to_ip(entry.ndm_family, attributes[NDA_DST]) == neighbour)
            return to_mac(attributes[NDA_LLADDR].data(), attributes[NDA_LLADDR].size());
    return std::nullopt;
}

} // namespace qn::netif

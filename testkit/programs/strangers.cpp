// A flood of strangers as a program, so that its own cost falls on threads apart from the host's:
//   qn_strangers handshakes|initials PER_SECOND ADDRESSES PORT FINGERPRINT [POSING_AS]
// With POSING_AS, an IP address such as 127.0.0.1, the Initials come from ADDRESSES sockets on it.
// It says "flooding" once it has begun, answers each line "count" with "count STARTED PER_SECOND", and stops when its
// standard input ends or its time is up.
#include <iostream>
#include <string>

#include <asio/ip/address_v4.hpp>

#include "proto/src/tls.h"
#include "testkit/src/flood.h"

namespace {

using namespace qn;

testkit::FloodPlan plan_of(int count, char** arguments) {
    auto kind = std::string(arguments[1]) == "handshakes" ? testkit::Stranger::Handshakes : testkit::Stranger::Initials;
    testkit::FloodPlan plan{kind, std::stod(arguments[2]), std::stoul(arguments[3])};
    if (count == 7)
        plan.posing_as = asio::ip::make_address_v4(arguments[6]).to_bytes();
    return plan;
}

quic::ClientConfig config_for(std::string_view fingerprint) {
    auto pin = proto::tls::parse_fingerprint(fingerprint);
    auto config = pin ? proto::tls::client_config(*pin, proto::tls::peer_alpn) : std::unexpected(pin.error());
    if (!config)
        throw std::runtime_error(config.error().text());
    return *std::move(config);
}

} // namespace

int main(int count, char** arguments) {
    if (count != 6 && count != 7) {
        std::cerr << "usage: qn_strangers handshakes|initials PER_SECOND ADDRESSES PORT FINGERPRINT [POSING_AS]\n";
        return 2;
    }
    auto port = static_cast<std::uint16_t>(std::stoul(arguments[4]));
    testkit::Flood flood(plan_of(count, arguments), {localhost, port}, config_for(arguments[5]));
    std::cout << "flooding" << std::endl;
    for (std::string line; std::getline(std::cin, line);)
        if (line == "count")
            std::cout << "count " << flood.started() << ' ' << flood.rate() << std::endl;
}

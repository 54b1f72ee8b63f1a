// Where the rendezvous and relay server is, as the service's API tells the app.
#pragma once

#include <cstdint>
#include <string>

namespace qn {

struct ServerInfo {
    std::string host; ///< a name or an address literal
    std::uint16_t port;
    std::string cert_sha256; ///< in hexadecimal
};

} // namespace qn

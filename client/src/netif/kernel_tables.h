// The default routes in the kernel's routing table. Linux only.
// Runs on the caller's thread.
#pragma once

#include "client/src/netif/adapters.h"

namespace qn::netif {

struct DefaultRoute {
    std::uint32_t adapter_index;
    IpAddress gateway;
};

/// In the kernel's order, which puts the preferred route of each family first.
std::vector<DefaultRoute> default_routes();

} // namespace qn::netif

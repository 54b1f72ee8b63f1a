#include "client/src/net/dialled_addresses.h"

#include <algorithm>

namespace qn::net {

std::vector<SocketAddress> addresses_to_dial(const std::vector<SocketAddress>& listed) {
    std::vector<SocketAddress> chosen;
    for (auto address = listed.begin(); address != listed.end() && chosen.size() < most_dialled_addresses; ++address)
        if (std::ranges::find(chosen, *address) == chosen.end())
            chosen.push_back(*address);
    return chosen;
}

} // namespace qn::net

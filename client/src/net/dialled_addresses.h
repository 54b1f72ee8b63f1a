// Which of a peer's listed addresses this side dials: the viewer the host's, and the host the viewer's, whose lists
// the other side chooses and the server passes on. For any thread.
#pragma once

#include <vector>

#include "base/src/address.h"

namespace qn::net {

/// A real peer lists its IPv4 interfaces and then loopback, a handful in all, which this leaves room for. Each attempt
/// holds some 48 KiB and sends its Initial again until it gives up, so a list of thousands made its dialler hold
/// hundreds of MiB, and send megabytes to an address of the lister's choosing.
constexpr std::size_t most_dialled_addresses = 16;

/// The first of `listed`, each once, in their order.
std::vector<SocketAddress> addresses_to_dial(const std::vector<SocketAddress>& listed);

} // namespace qn::net

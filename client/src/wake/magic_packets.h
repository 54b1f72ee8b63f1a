// Wake-on-LAN: broadcasts that switch on other computers of this one's networks.
// Sending sleeps between rounds, so it belongs on the blocking pool.
#pragma once

#include <span>

#include "base/src/address.h"

namespace qn {

/// Sends each MAC's packet from every usable IPv4 address, in three rounds. Gives the datagrams that the system took.
std::size_t send_magic_packets(std::span<const MacAddress> macs);

} // namespace qn

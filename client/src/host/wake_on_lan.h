// What a host does when the server asks it to wake other computers of its network.
// A job for the blocking pool.
#pragma once

#include "base/src/address.h"

namespace qn::host {

void wake_on_lan_task(std::vector<MacAddress> macs);

} // namespace qn::host

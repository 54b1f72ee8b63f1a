// Asks the server to have a computer woken by the hosts on its network.
#pragma once

#include "client/src/core_error.h"
#include "client/src/net/server_info.h"

namespace qn {

/// How many computers were told to send the packets. Waits for up to 15 s, and throws when called from a callback
/// of the runtime.
CoreResult<std::uint32_t> wake(const ServerInfo& server, const std::string& wake_token);

} // namespace qn

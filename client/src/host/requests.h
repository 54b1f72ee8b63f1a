// How viewers reach a running host: the server's messages, the app's acceptance, and direct connections.
// All are tasks on the runtime.
#pragma once

#include "client/src/host/shared.h"

namespace qn::host {

/// Until the server connection ends, which it reports through `on_disconnected`.
Task<> server_loop(quic::RecvStream signalling, std::shared_ptr<HostShared> shared);

/// Until the endpoint is closed.
Task<> accept_loop(std::shared_ptr<HostShared> shared);

/// Tells the server that the app has accepted, and opens the network path towards the viewer.
Task<> accept_task(std::string session_id, std::shared_ptr<HostShared> shared);

} // namespace qn::host

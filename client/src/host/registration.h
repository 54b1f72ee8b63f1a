// The start of a host's run: one endpoint for the server and for viewers, registered under a remote id.
// Runs on the thread that called `Host::start`.
#pragma once

#include "client/src/host/shared.h"
#include "client/src/net/server_info.h"
#include "client/src/netif/adapters.h"

namespace qn::host {

struct Run {
    std::shared_ptr<HostShared> shared;
    quic::RecvStream signalling;
};

/// Calls `on_registered`. The run's loops are the caller's to start. The addresses that it registers are those of
/// `adapters`.
Task<Result<Run>> run_host(ServerInfo server, std::string device_token, std::vector<netif::Adapter> adapters,
                           HostCredentials credentials, std::shared_ptr<HostDelegate> delegate);

} // namespace qn::host

// From the app's `connect` to an encrypted session: the server, the host's answer, a direct connection or the
// relay, and the opening messages. One task, which then runs the session.
#pragma once

#include "client/src/net/server_info.h"
#include "client/src/netif/adapters.h"
#include "client/src/viewer/session.h"

namespace qn::viewer {

struct ConnectRequest {
    quic::Endpoint endpoint;
    ServerInfo server;
    std::string session_token;
    std::vector<netif::Adapter> adapters; ///< whose addresses go with the token, as the call checked them
    Bytes32 host_key;
    Secret session_key;
    std::vector<VideoCodec> codecs;
    bool force_relay;
};

/// Ends with one `on_closed`, unless it is aborted.
Task<> session_task(ConnectRequest request, SessionQueues queues, std::shared_ptr<ViewerDelegate> delegate,
                    std::shared_ptr<ViewerShared> shared);

} // namespace qn::viewer

// The host's side of one session, from the viewer's opening message to `on_viewer_disconnected`.
// One task, which makes the session's calls to the app one at a time.
#pragma once

#include "client/src/host/shared.h"

namespace qn::host {

constexpr auto no_hello_text = "expected Hello";

/// Fails only before the session is established, and then the app has heard nothing.
Task<Result<>> host_session(quic::BiStream stream, std::shared_ptr<HostShared> shared, bool direct, Deadline hello_by);

} // namespace qn::host

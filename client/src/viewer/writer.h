// The one task that writes the viewer's side of a session: the app's commands first, then a round-trip probe
// each second, and file data only when neither is due.
#pragma once

#include "base/src/channel.h"
#include "base/src/wait.h"
#include "proto/src/e2e.h"
#include "quic/src/stream.h"

namespace qn::viewer {

/// Ends at its first failure, or when `outgoing` closes. A message that it cannot seal sets `failed`: that failure is
/// this side's own, where one of the stream is the connection's. Once `Close` has arrived it sets `parted`, sends
/// nothing more, and keeps the stream until `outgoing` closes, so that whoever closes the connection then gives it the
/// viewer's reason.
Task<> writer_task(SessionCipher cipher, Receiver<ViewerToHost> outgoing, Receiver<ViewerToHost> files,
                   quic::SendStream send, std::shared_ptr<Event> failed, std::shared_ptr<Event> parted);

} // namespace qn::viewer

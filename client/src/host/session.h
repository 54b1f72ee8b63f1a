// The host's side of one session, from the viewer's opening message to `on_viewer_disconnected`. One task, which makes
// the session's calls to the app one at a time. The files left in its queue for the thread of incoming files, and its
// downloads, are reported by that thread and by the shared folder's task, and may be after `on_viewer_disconnected`.
#pragma once

#include "client/src/host/shared.h"

namespace qn::host {

constexpr auto no_hello_text = "expected Hello";

/// A real one is a few hundred bytes. Until it is judged, a stranger's costs the host no more than this.
constexpr std::size_t largest_hello_bytes = 64 << 10;

/// What a peer may have sent that the host has not read, on its direct connection or its relay stream, until its
/// opening message is verified.
constexpr std::uint64_t stranger_window_bytes = 2 * largest_hello_bytes;

/// Fails only before the session is established, and then the app has heard nothing. The stream, and a direct session's
/// connection, are trusted once the opening message is verified.
Task<Result<>> host_session(quic::BiStream stream, std::shared_ptr<HostShared> shared, const quic::Connection* direct,
                            Deadline hello_by);

} // namespace qn::host

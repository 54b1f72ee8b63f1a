// What a host sends inside a session: the session's one writer task, and the ways into its queue,
// which any thread may take and none of which waits.
#pragma once

#include "client/src/core_error.h"
#include "client/src/host/shared.h"

namespace qn::host {

/// Takes from `downloads` only while `queue` is empty. Ends once the goodbye of a session that the app has ended has
/// arrived, and silently at its first failure.
Task<> session_writer(Receiver<HostToViewer> queue, Receiver<HostToViewer> downloads,
                      std::shared_ptr<CurrentViewer> viewer, quic::SendStream send, SessionCipher cipher);

/// Moves the messages of `CurrentViewer::from_app` into the session queue, in order, each as soon as there is room.
Task<> forward_from_app(Receiver<HostToViewer> from_app, Sender<HostToViewer> queue);

/// Queues the host's state for `viewer` and makes it the current one. Gives the viewer that it replaces, which is
/// marked as replaced.
std::shared_ptr<CurrentViewer> greet_and_take_slot(HostShared& shared, std::shared_ptr<CurrentViewer> viewer);

/// In the order of the calls. Dropped when there is no viewer, or when the app's earlier messages fill the room that
/// they have while they wait for the viewer.
void send_to_viewer(HostShared& shared, HostToViewer message);

bool send_frame(HostShared& shared, VideoFrame frame);
void disconnect_viewer(HostShared& shared, std::string reason);
void set_control_allowed(HostShared& shared, bool allowed);
/// Both fail, and change nothing, when the app's sizes would be too large to send beside the display shown after them.
CoreResult<> set_displays(HostShared& shared, HostToViewer::Displays displays);
CoreResult<> set_resolutions(HostShared& shared, std::vector<Resolution> sizes);

/// The sizes that the viewer may ask for, when there is a choice.
std::optional<HostToViewer> resolutions_message(HostShared& shared);
void refresh_resolutions(HostShared& shared);

} // namespace qn::host

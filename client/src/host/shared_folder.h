// What a session tells the shared-folder service, and its viewer, about the folder that the app shares.
// The app is asked anew each time, on the task that wants to know.
#pragma once

#include "client/src/host/shared.h"
#include "client/src/share/service.h"

namespace qn::host {

/// `failed` is set when the service ends by an unexpected failure.
share::ShareLink make_share_link(const std::shared_ptr<HostShared>& shared, Sender<HostToViewer> main_tx,
                                 Sender<HostToViewer> file_tx, bool direct, std::shared_ptr<Event> failed);

/// Nothing when no folder is shared. Whether control is allowed makes no difference.
std::optional<HostToViewer> share_name_message(HostDelegate& delegate);

} // namespace qn::host

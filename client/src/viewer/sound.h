// Switches the playing of the host's sound on and off. Any thread may do so.
#pragma once

#include "client/src/viewer/shared.h"

namespace qn::viewer {

/// Holds up the calling thread until the output device has started. A player that was there is replaced only then.
Result<> start_player(ViewerShared& shared);

void stop_player(ViewerShared& shared);

} // namespace qn::viewer

// All that the capture thread does: it waits for the screen to change, then converts, encodes and hands on a frame.
// Every Direct3D, GDI and Media Foundation object of a run belongs to that thread.
#pragma once

#include "base/src/log.h"
#include "client/src/win/displays.h"
#include "client/src/win/streamer.h"

namespace qn::win::streamer {

inline constexpr log::Target logger{"qn_client::win::streamer"};

/// Runs until `stop` is set, or until setting up, converting or encoding fails. A failed capture is tried again.
WinResult<> capture_loop(const DisplayRecord& display, FrameSink sink, std::uint32_t fps, const std::atomic<bool>& stop,
                         StreamerCells& cells);

} // namespace qn::win::streamer

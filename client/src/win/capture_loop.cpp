#include "client/src/win/capture_loop.h"

namespace qn::win::streamer {

WinResult<> capture_loop(DisplayRecord, FrameSink, std::uint32_t, const std::atomic<bool>&, StreamerCells&) {
    return failure(E_NOTIMPL);
}

} // namespace qn::win::streamer

#include "client/src/win/streamer.h"

#include "client/src/win/display_tools.h"

namespace qn {

CoreResult<> ScreenStreamer::start(FrameSink, std::uint32_t, std::uint32_t, std::uint32_t) {
    return network_error(win::display_gone);
}

} // namespace qn

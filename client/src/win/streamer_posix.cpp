#include "client/src/win/streamer.h"

namespace qn {

CoreResult<> ScreenStreamer::start(FrameSink, std::uint32_t, std::uint32_t, std::uint32_t) {
    return network_error("esa pantalla ya no está");
}

} // namespace qn

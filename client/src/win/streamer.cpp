#include "client/src/win/streamer.h"

#include <algorithm>

#include "client/src/win/capture_loop.h"
#include "client/src/win/display_tools.h"

namespace qn {

namespace win::streamer {
namespace {

constexpr std::uint32_t max_fps = 120;

void capture_thread(const DisplayRecord& display, FrameSink sink, std::uint32_t fps, const std::atomic<bool>& stop,
                    StreamerCells& cells) {
    if (auto ended = capture_loop(display, std::move(sink), fps, stop, cells); !ended) {
        logger.error("screen streaming stopped", log::field("error", ended.error()));
        cells.last_error_slot.exchange(ended.error().text());
    }
}

} // namespace
} // namespace win::streamer

CoreResult<> ScreenStreamer::start(FrameSink sink, std::uint32_t display_id, std::uint32_t fps, std::uint32_t bitrate) {
    stop();
    auto displays = win::list_displays();
    if (!displays)
        return std::unexpected(CoreError::from_windows_error(displays.error()));
    auto display = std::ranges::find(*displays, display_id, &win::DisplayRecord::id);
    if (display == displays->end())
        return network_error(win::display_gone);

    cells_->bitrate = bitrate;
    cells_->keyframe_requested = true;
    cells_->last_error_slot.take();

    fps = std::clamp(fps, 1u, win::streamer::max_fps);
    auto work = [display = std::move(*display), sink = std::move(sink), fps, cells = cells_](const auto& stop) mutable {
        win::streamer::capture_thread(display, std::move(sink), fps, stop, *cells);
    };
    return failing_as(CoreError::Kind::Network, worker_.start(std::move(work)));
}

} // namespace qn

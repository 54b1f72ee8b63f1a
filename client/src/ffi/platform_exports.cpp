// The objects that capture, show and control a Windows screen, as the app sees them.
#include "client/src/ffi/describe.h"
#include "client/src/host/host.h"
#include "client/src/win/input.h"
#include "client/src/win/render.h"
#include "client/src/win/streamer.h"

#define STREAMER_METHOD(...) QN_METHOD(ScreenStreamer, screenstreamer, SCREENSTREAMER, __VA_ARGS__)
#define RENDERER_METHOD(...) QN_METHOD(VideoRenderer, videorenderer, VIDEORENDERER, __VA_ARGS__)
#define INJECTOR_METHOD(...) QN_METHOD(InputInjector, inputinjector, INPUTINJECTOR, __VA_ARGS__)

namespace qn::ffi {

/// The app's streamer feeds a `Host`, of which win/ knows nothing.
class ScreenStreamer : public qn::ScreenStreamer {
public:
    CoreResult<> start(Handle<Host> host, std::uint32_t display_id, std::uint32_t fps, std::uint32_t bitrate) {
        auto sink = [host = std::move(host)](VideoFrame frame) { return host->send_frame(std::move(frame)); };
        return qn::ScreenStreamer::start(std::move(sink), display_id, fps, bitrate);
    }
};

static std::shared_ptr<ScreenStreamer> new_streamer() {
    return std::make_shared<ScreenStreamer>();
}

QN_OBJECT(
    ScreenStreamer, screenstreamer, SCREENSTREAMER,
    "Captures a display, encodes it as H.264 and feeds it to a host, on a thread of its own, which keeps that host "
    "alive until it ends. `fps` is in frames per second, from 1 to 120, and `bitrate` in bits per second. `start`, "
    "`stop` and dropping the last reference block until the capture thread has ended.");
QN_CONSTRUCTOR(ScreenStreamer, screenstreamer, SCREENSTREAMER, new_streamer, (), "A streamer that is not started yet.");
STREAMER_METHOD(start, START, (host, display_id, fps, bitrate),
                "Starts (or restarts on another display) streaming `display_id`.");
STREAMER_METHOD(stop, STOP, (), "Blocks until the capture thread has ended.");
STREAMER_METHOD(request_keyframe, REQUEST_KEYFRAME, (), "The answer to `on_keyframe_requested`.");
STREAMER_METHOD(set_bitrate, SET_BITRATE, (bitrate), "In bits per second, from the next frame on.");
STREAMER_METHOD(is_hardware, IS_HARDWARE, (), "Whether the GPU's hardware encoder is in use.");
STREAMER_METHOD(last_error, LAST_ERROR, (), "Last error of the capture thread, if it stopped.");

QN_OBJECT(VideoRenderer, videorenderer, VIDEORENDERER, "Shows the remote screen in a WinUI `SwapChainPanel`.");
QN_CONSTRUCTOR(VideoRenderer, videorenderer, VIDEORENDERER, VideoRenderer::create, (),
               "A renderer without a panel yet.");
RENDERER_METHOD(attach, ATTACH, (panel, width, height),
                "On the UI thread: `panel` is the panel's native pointer, and its size is in physical pixels.");
RENDERER_METHOD(resize, RESIZE, (width, height),
                "Follows the panel to a new size, in physical pixels. From any thread, and waits for a `render` "
                "under way.");
RENDERER_METHOD(render, RENDER, (frame),
                "Decodes and shows a frame, from any thread. False when a keyframe is needed first or the codec is "
                "not H.264: ask the host for a keyframe then.");

static std::shared_ptr<InputInjector> new_injector(std::uint32_t display_id) {
    return std::make_shared<InputInjector>(display_id);
}

QN_OBJECT(InputInjector, inputinjector, INPUTINJECTOR, "Applies the viewer's mouse and keyboard to this computer.");
QN_CONSTRUCTOR(InputInjector, inputinjector, INPUTINJECTOR, new_injector, (display_id),
               "An injector whose positions lie on that display. An unknown display is no error.");
INJECTOR_METHOD(inject, INJECT, (event), "The answer to `on_input`.");
INJECTOR_METHOD(set_display, SET_DISPLAY, (display_id), "Positions lie on that display from now on.");

} // namespace qn::ffi

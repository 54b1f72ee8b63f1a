// Decodes the host's frames and shows them in the app's panel.
// `attach` belongs on the app's UI thread; any thread may call the rest, and calls take turns.
#pragma once

#include <memory>

#include "client/src/core_error.h"
#include "proto/src/records.h"

namespace qn {

class VideoRenderer {
public:
    /// Fails on any system but Windows.
    static CoreResult<std::shared_ptr<VideoRenderer>> create();

    virtual ~VideoRenderer() = default;

    /// `panel` is the native pointer of a WinUI 3 SwapChainPanel; sizes are in physical pixels. The panel is called
    /// only here: it shows a surface of the renderer's from then on, also after the graphics device is lost.
    virtual CoreResult<> attach(std::uint64_t panel, std::uint32_t width, std::uint32_t height) = 0;
    virtual CoreResult<> resize(std::uint32_t width, std::uint32_t height) = 0;

    /// False when the frame cannot be decoded; the app then asks for a keyframe.
    virtual bool render(const VideoFrame& frame) = 0;
};

} // namespace qn

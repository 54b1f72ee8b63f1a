// Decodes the host's frames and shows them in the app's panel.
#pragma once

#include <memory>

#include "client/src/core_error.h"
#include "proto/src/records.h"

namespace qn {

class VideoRenderer {
public:
    static CoreResult<std::shared_ptr<VideoRenderer>> create();

    /// `panel` is the native pointer of a WinUI 3 SwapChainPanel; sizes are in physical pixels.
    CoreResult<> attach(std::uint64_t panel, std::uint32_t width, std::uint32_t height);
    CoreResult<> resize(std::uint32_t width, std::uint32_t height);

    /// False when the frame cannot be decoded; the app then asks for a keyframe.
    bool render(const VideoFrame& frame);
};

} // namespace qn

// The viewer's H.264 decoder: Media Foundation's transform, working on the renderer's device where it can and in
// memory where not. For one thread at a time.
#pragma once

#include <optional>

#include "client/src/win/mf.h"

namespace qn::win::decoder {

/// One slice of an NV12 texture, which may be larger than the picture in it.
struct Picture {
    d3d::Texture texture;
    std::uint32_t index = 0;
};

class Decoder {
public:
    static WinResult<Decoder> create(const d3d::Device& d3d);

    /// Takes one access unit in Annex B form, and gives the newest picture that came out meanwhile, if any.
    WinResult<std::optional<Picture>> decode(ByteView access_unit, std::int64_t time);

private:
    Decoder() = default;

    void offer_device();
    WinResult<> set_output_type();
    void read_layout(const Com<IMFMediaType>& type);
    WinResult<> receive(std::optional<Picture>& newest);
    WinResult<Picture> picture_in(const mf::Sample& sample);
    WinResult<Picture> upload(ByteView nv12);

    d3d::Device d3d_;
    Com<IMFDXGIDeviceManager> manager_; ///< empty when the transform decodes into memory
    mf::Transform transform_;
    mf::OutputStreamInfo stream_;
    std::uint32_t width_ = 0, height_ = 0, stride_ = 0;
    d3d::Texture copy_;
};

} // namespace qn::win::decoder

// Converts and scales one texture into another, between full-range BGRA and BT.709 NV12 of studio range:
// with the GPU's video processor where the device has one, else on the CPU. For one thread at a time.
#pragma once

#include <variant>

#include "client/src/win/d3d.h"
#include "client/src/yuv.h"

namespace qn::win::convert {

class Converter {
public:
    enum class Kind { Gpu, Cpu };

    Converter(const d3d::Device& d3d, yuv::Size in, yuv::Size out, bool to_nv12);

    Kind kind() const { return std::holds_alternative<Gpu>(road_) ? Kind::Gpu : Kind::Cpu; }
    bool made_for(yuv::Size in, yuv::Size out) const { return in == in_ && out == out_; }

    /// `source_index` is the slice of a texture array. All of the destination outside its rectangle becomes black.
    WinResult<> convert(const d3d::Texture& source, std::uint32_t source_index, yuv::Rect source_rect,
                        const d3d::Texture& destination, yuv::Rect destination_rect);

private:
    struct Job;

    struct Gpu {
        Com<ID3D11VideoDevice> device;
        Com<ID3D11VideoContext> context;
        Com<ID3D11VideoProcessorEnumerator> enumerator;
        Com<ID3D11VideoProcessor> processor;

        static WinResult<Gpu> create(const d3d::Device& d3d, yuv::Size in, yuv::Size out, bool to_nv12);
        WinResult<> convert(const Job& job) const;
    };

    struct Cpu {
        d3d::Device d3d;
        d3d::Texture staging;
        Bytes scratch;

        WinResult<> convert(const Job& job);
        WinResult<d3d::MappedTexture> read(const Job& job);
    };

    std::variant<Gpu, Cpu> road_;
    yuv::Size in_, out_;
};

yuv::Size size_of(const d3d::Texture& texture);

} // namespace qn::win::convert

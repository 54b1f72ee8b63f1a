// Direct3D 11 devices and textures. Every device is protected for use from several threads,
// since Media Foundation's transforms work on it from threads of their own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "client/src/win/com.h"

#include <d3d11.h>

namespace qn::win::d3d {

struct Device {
    Com<ID3D11Device> device;
    Com<ID3D11DeviceContext> context;
};

using Texture = Com<ID3D11Texture2D>;

/// On `adapter`, or on the default hardware when it is null. Where that fails, on the software rasteriser.
WinResult<Device> create_device_on_adapter(IDXGIAdapter* adapter);

/// After a driver reset or update, or with its adapter gone, nothing made on the device works again.
bool is_removed(const Device& d3d);

/// A staging texture, which the CPU can read.
WinResult<Texture> create_texture(const Device& d3d, std::uint32_t width, std::uint32_t height, DXGI_FORMAT format);

/// A texture that only the GPU reaches.
WinResult<Texture> create_gpu_texture(const Device& d3d, std::uint32_t width, std::uint32_t height, DXGI_FORMAT format,
                                      UINT bind_flags = 0, UINT misc_flags = 0);

/// The pixels of a staging texture, readable for as long as this lives.
class MappedTexture {
public:
    static WinResult<MappedTexture> read(const Device& d3d, Texture staging);

    MappedTexture(MappedTexture&&) = default;
    ~MappedTexture();

    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(mapped_.pData); }
    std::size_t row_pitch() const { return mapped_.RowPitch; }

private:
    MappedTexture(Com<ID3D11DeviceContext> context, Texture staging, D3D11_MAPPED_SUBRESOURCE mapped)
        : context_(std::move(context)), staging_(std::move(staging)), mapped_(mapped) {}

    Com<ID3D11DeviceContext> context_;
    Texture staging_;
    D3D11_MAPPED_SUBRESOURCE mapped_;
};

/// The encoder's NV12 inputs. They take turns, since a hardware encoder may still be reading the previous ones.
class TexturePool {
public:
    /// `bind_flags` are what the encoder asks for; the GPU's video processor can only write into render targets.
    static WinResult<TexturePool> create(const Device& d3d, std::uint32_t width, std::uint32_t height,
                                         bool render_targets, UINT bind_flags);

    /// The next one in turn that `is_free`; none while the encoder still reads them all.
    const Texture* next(const std::function<bool(const Texture&)>& is_free);

private:
    std::array<Texture, 4> textures_;
    std::size_t turn_ = 0;
};

} // namespace qn::win::d3d

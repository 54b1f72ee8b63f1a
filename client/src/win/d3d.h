// Direct3D 11 devices and textures. Every device is protected for use from several threads,
// since Media Foundation's transforms work on it from threads of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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

/// The encoder's NV12 inputs. They take turns, and one that the encoder still reads is passed over. An encoder that
/// looks ahead keeps several of its inputs until it has seen later ones, so while it holds every texture the pool
/// makes another.
class TexturePool {
public:
    /// Enough for an encoder that looks well ahead, and a bound on the GPU's memory that one which never lets go can
    /// take: an NV12 texture has about 3 MiB at 1920 x 1080 and 12 MiB at 3840 x 2160, so the pool 48 and 190 MiB.
    static constexpr std::size_t most_textures = 16;

    /// `bind_flags` are what the encoder asks for; the GPU's video processor can only write into render targets.
    static WinResult<TexturePool> create(const Device& d3d, std::uint32_t width, std::uint32_t height,
                                         bool render_targets, UINT bind_flags);

    /// The next one in turn that `is_free`, else a new one; null while the encoder reads the most there may be.
    /// It stays valid until the next call.
    WinResult<const Texture*> next(const std::function<bool(const Texture&)>& is_free);

private:
    TexturePool(const Device& d3d, std::uint32_t width, std::uint32_t height, UINT bind_flags)
        : d3d_(d3d), width_(width), height_(height), bind_flags_(bind_flags) {}

    WinResult<const Texture*> add();

    Device d3d_;
    std::uint32_t width_, height_;
    UINT bind_flags_;
    std::vector<Texture> textures_;
    std::size_t turn_ = 0; ///< the next to try
};

} // namespace qn::win::d3d

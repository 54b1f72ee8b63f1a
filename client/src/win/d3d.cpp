#include "client/src/win/d3d.h"

#include <array>

namespace qn::win::d3d {

namespace {

constexpr UINT creation_flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT;
constexpr std::array feature_levels{D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1};

// Enough for an encoder that does not look ahead: it lets go of a picture soon after it took it.
constexpr std::size_t first_textures = 4;

WinResult<Device> create_device(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver) {
    Device d3d;
    QN_CHECK(D3D11CreateDevice(adapter, driver, nullptr, creation_flags, feature_levels.data(), feature_levels.size(),
                               D3D11_SDK_VERSION, d3d.device.put(), nullptr, d3d.context.put()));
    if (auto multithread = d3d.device.try_query<ID3D10Multithread>())
        multithread->SetMultithreadProtected(TRUE);
    return d3d;
}

WinResult<Texture> create_single_picture(const Device& d3d, D3D11_TEXTURE2D_DESC description) {
    description.MipLevels = 1;
    description.ArraySize = 1;
    description.SampleDesc = {.Count = 1, .Quality = 0};
    return obtain<ID3D11Texture2D>(&ID3D11Device::CreateTexture2D, d3d.device, &description, nullptr);
}

} // namespace

WinResult<Device> create_device_on_adapter(IDXGIAdapter* adapter) {
    // Direct3D refuses any other driver type beside an adapter.
    if (auto d3d = create_device(adapter, adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE))
        return d3d;
    return create_device(nullptr, D3D_DRIVER_TYPE_WARP);
}

bool is_removed(const Device& d3d) {
    return FAILED(d3d.device->GetDeviceRemovedReason());
}

WinResult<Texture> create_texture(const Device& d3d, std::uint32_t width, std::uint32_t height, DXGI_FORMAT format) {
    return create_single_picture(d3d, {.Width = width,
                                       .Height = height,
                                       .Format = format,
                                       .Usage = D3D11_USAGE_STAGING,
                                       .CPUAccessFlags = D3D11_CPU_ACCESS_READ});
}

WinResult<Texture> create_gpu_texture(const Device& d3d, std::uint32_t width, std::uint32_t height, DXGI_FORMAT format,
                                      UINT bind_flags, UINT misc_flags) {
    return create_single_picture(d3d, {.Width = width,
                                       .Height = height,
                                       .Format = format,
                                       .Usage = D3D11_USAGE_DEFAULT,
                                       .BindFlags = bind_flags,
                                       .MiscFlags = misc_flags});
}

WinResult<MappedTexture> MappedTexture::read(const Device& d3d, Texture staging) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    QN_CHECK(d3d.context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped));
    return MappedTexture(d3d.context, std::move(staging), mapped);
}

MappedTexture::~MappedTexture() {
    if (staging_)
        context_->Unmap(staging_.get(), 0);
}

WinResult<TexturePool> TexturePool::create(const Device& d3d, std::uint32_t width, std::uint32_t height,
                                           bool render_targets, UINT bind_flags) {
    TexturePool pool(d3d, width, height, bind_flags | (render_targets ? D3D11_BIND_RENDER_TARGET : 0));
    for (std::size_t made = 0; made < first_textures; ++made)
        QN_TRY(pool.add());
    return pool;
}

WinResult<const Texture*> TexturePool::next(const std::function<bool(const Texture&)>& is_free) {
    for (std::size_t tried = 0; tried < textures_.size(); ++tried) {
        const auto& texture = textures_[turn_];
        turn_ = (turn_ + 1) % textures_.size();
        if (is_free(texture))
            return &texture;
    }
    if (textures_.size() == most_textures)
        return nullptr;
    return add();
}

// The new one is used at once, and then takes its turn after the others.
WinResult<const Texture*> TexturePool::add() {
    textures_.push_back(QN_TRY(create_gpu_texture(d3d_, width_, height_, DXGI_FORMAT_NV12, bind_flags_)));
    return &textures_.back();
}

} // namespace qn::win::d3d

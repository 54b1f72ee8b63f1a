#include "tests/render/textures.h"

namespace qn::test {

namespace {

UINT row_bytes(const D3D11_TEXTURE2D_DESC& description) {
    return description.Width * (description.Format == DXGI_FORMAT_NV12 ? 1 : 4);
}

} // namespace

const win::d3d::Device& shared_device() {
    static auto d3d = win::d3d::create_device_on_adapter(nullptr).value();
    return d3d;
}

Texture make_texture(yuv::Size size, DXGI_FORMAT format, const std::vector<Bytes>& pictures, UINT bind_flags) {
    const auto& [device, context] = shared_device();
    D3D11_TEXTURE2D_DESC description{size.width, size.height,         1,         UINT(pictures.size()), format,
                                     {1, 0},     D3D11_USAGE_DEFAULT, bind_flags};
    auto texture = win::obtain<ID3D11Texture2D>(&ID3D11Device::CreateTexture2D, device, &description, nullptr).value();
    for (UINT slice = 0; slice < pictures.size(); ++slice)
        context->UpdateSubresource(texture.get(), slice, nullptr, pictures[slice].data(), row_bytes(description), 0);
    return texture;
}

Bytes read_texture(const Texture& texture) {
    const auto& d3d = shared_device();
    D3D11_TEXTURE2D_DESC description;
    texture->GetDesc(&description);
    auto staging = win::d3d::create_texture(d3d, description.Width, description.Height, description.Format).value();
    d3d.context->CopyResource(staging.get(), texture.get());
    auto mapped = win::d3d::MappedTexture::read(d3d, staging).value();
    Bytes bytes;
    auto rows = description.Format == DXGI_FORMAT_NV12 ? description.Height * 3 / 2 : description.Height;
    for (UINT row = 0; row < rows; ++row)
        append(bytes, {mapped.data() + row * mapped.row_pitch(), row_bytes(description)});
    return bytes;
}

} // namespace qn::test

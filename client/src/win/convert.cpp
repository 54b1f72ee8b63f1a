#include "client/src/win/convert.h"

#include "base/src/log.h"

namespace qn::win::convert {

namespace {

constexpr log::Target logger{"qn_client::win::convert"};

constexpr DXGI_RATIONAL nominal_frame_rate{60, 1};
constexpr D3D11_VIDEO_PROCESSOR_COLOR_SPACE full_range_rgb{};
constexpr D3D11_VIDEO_PROCESSOR_COLOR_SPACE studio_range_bt709{.YCbCr_Matrix = 1, .Nominal_Range = 1};
constexpr D3D11_VIDEO_COLOR opaque_black{.RGBA = {.R = 0, .G = 0, .B = 0, .A = 1}};

DXGI_FORMAT format_of(const d3d::Texture& texture) {
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    return description.Format;
}

RECT native(yuv::Rect rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

} // namespace

yuv::Size size_of(const d3d::Texture& texture) {
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    return {description.Width, description.Height};
}

struct Converter::Job {
    const d3d::Texture& source;
    std::uint32_t source_index;
    yuv::Rect source_rect;
    const d3d::Texture& destination;
    yuv::Rect destination_rect;
};

Converter::Converter(const d3d::Device& d3d, yuv::Size in, yuv::Size out, bool to_nv12) : in_(in), out_(out) {
    if (auto gpu = Gpu::create(d3d, in, out, to_nv12)) {
        road_ = *std::move(gpu);
    } else {
        logger.warn(fmt::format("no GPU video processor ({}); converting colour on the CPU", gpu.error()));
        road_ = Cpu{d3d};
    }
}

WinResult<> Converter::convert(const d3d::Texture& source, std::uint32_t source_index, yuv::Rect source_rect,
                               const d3d::Texture& destination, yuv::Rect destination_rect) {
    Job job{source, source_index, source_rect, destination, destination_rect};
    return std::visit([&](auto& road) { return road.convert(job); }, road_);
}

WinResult<Converter::Gpu> Converter::Gpu::create(const d3d::Device& d3d, yuv::Size in, yuv::Size out, bool to_nv12) {
    auto device = QN_TRY(d3d.device.query<ID3D11VideoDevice>());
    auto context = QN_TRY(d3d.context.query<ID3D11VideoContext>());
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE,
                                               .InputFrameRate = nominal_frame_rate,
                                               .InputWidth = in.width,
                                               .InputHeight = in.height,
                                               .OutputFrameRate = nominal_frame_rate,
                                               .OutputWidth = out.width,
                                               .OutputHeight = out.height,
                                               .Usage = D3D11_VIDEO_USAGE_OPTIMAL_SPEED};
    auto enumerator = QN_TRY(
        obtain<ID3D11VideoProcessorEnumerator>(&ID3D11VideoDevice::CreateVideoProcessorEnumerator, device, &content));
    auto processor =
        QN_TRY(obtain<ID3D11VideoProcessor>(&ID3D11VideoDevice::CreateVideoProcessor, device, enumerator.get(), 0));

    context->VideoProcessorSetStreamColorSpace(processor.get(), 0, to_nv12 ? &full_range_rgb : &studio_range_bt709);
    context->VideoProcessorSetOutputColorSpace(processor.get(), to_nv12 ? &studio_range_bt709 : &full_range_rgb);
    context->VideoProcessorSetStreamFrameFormat(processor.get(), 0, D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
    context->VideoProcessorSetStreamAutoProcessingMode(processor.get(), 0, FALSE);
    return Gpu{device, context, enumerator, processor};
}

// No view is kept: a swap chain cannot be resized while one refers to its back buffer.
WinResult<> Converter::Gpu::convert(const Job& job) const {
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC slice{.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D,
                                                .Texture2D = {.ArraySlice = job.source_index}};
    auto input = QN_TRY(obtain<ID3D11VideoProcessorInputView>(&ID3D11VideoDevice::CreateVideoProcessorInputView, device,
                                                              job.source.get(), enumerator.get(), &slice));
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC picture{.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D};
    auto output = QN_TRY(obtain<ID3D11VideoProcessorOutputView>(
        &ID3D11VideoDevice::CreateVideoProcessorOutputView, device, job.destination.get(), enumerator.get(), &picture));

    RECT target = native(yuv::whole(size_of(job.destination)));
    RECT from = native(job.source_rect), to = native(job.destination_rect);
    context->VideoProcessorSetOutputTargetRect(processor.get(), TRUE, &target);
    context->VideoProcessorSetStreamSourceRect(processor.get(), 0, TRUE, &from);
    context->VideoProcessorSetStreamDestRect(processor.get(), 0, TRUE, &to);
    context->VideoProcessorSetOutputBackgroundColor(processor.get(), FALSE, &opaque_black);

    D3D11_VIDEO_PROCESSOR_STREAM stream{.Enable = TRUE, .pInputSurface = input.get()};
    return check(context->VideoProcessorBlt(processor.get(), output.get(), 0, 1, &stream));
}

WinResult<d3d::MappedTexture> Converter::Cpu::read(const Job& job) {
    auto size = size_of(job.source);
    auto format = format_of(job.source);
    if (!staging || size_of(staging) != size || format_of(staging) != format)
        staging = QN_TRY(d3d::create_texture(d3d, size.width, size.height, format));
    d3d.context->CopySubresourceRegion(staging.get(), 0, 0, 0, 0, job.source.get(), job.source_index, nullptr);
    return d3d::MappedTexture::read(d3d, staging);
}

WinResult<> Converter::Cpu::convert(const Job& job) {
    std::pair formats{format_of(job.source), format_of(job.destination)};
    bool to_nv12 = formats == std::pair{DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_NV12};
    if (!to_nv12 && formats != std::pair{DXGI_FORMAT_NV12, DXGI_FORMAT_B8G8R8A8_UNORM})
        return failure(E_INVALIDARG);

    auto in = size_of(job.source), out = size_of(job.destination);
    {
        auto mapped = QN_TRY(read(job));
        auto rows = to_nv12 ? in.height : in.height + in.height / 2;
        yuv::Source source{{mapped.data(), rows * mapped.row_pitch()}, in, mapped.row_pitch()};
        (to_nv12 ? yuv::bgra_to_nv12 : yuv::nv12_to_bgra)(source, job.source_rect, out, job.destination_rect, scratch);
    }
    auto pitch = to_nv12 ? out.width : out.width * 4;
    d3d.context->UpdateSubresource(job.destination.get(), 0, nullptr, scratch.data(), pitch, 0);
    return {};
}

} // namespace qn::win::convert

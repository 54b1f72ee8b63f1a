#include "client/src/win/decoder.h"

#include <codecapi.h>
#include <wmcodecdsp.h>

#include "base/src/log.h"

namespace qn::win::decoder {

namespace {

constexpr log::Target logger{"qn_client::win::decoder"};

constexpr std::uint32_t max_stride_bytes = 65'536;

// The app's thread waits for the decoder, so a transform that gets nowhere must fail the frame.
constexpr int max_attempts = 16;

} // namespace

WinResult<Decoder> Decoder::create(const d3d::Device& d3d) {
    join_multithreaded_apartment();
    mf::startup_once();

    Decoder decoder;
    decoder.d3d_ = d3d;
    auto& transform = decoder.transform_;
    transform = QN_TRY(obtain<IMFTransform>(CoCreateInstance, CLSID_CMSH264DecoderMFT, nullptr, CLSCTX_INPROC_SERVER));
    auto attributes = QN_TRY(obtain<IMFAttributes>(&IMFTransform::GetAttributes, transform));
    attributes->SetUINT32(CODECAPI_AVLowLatencyMode, TRUE);
    decoder.offer_device();

    auto input_type = QN_TRY(mf::video_media_type(MFVideoFormat_H264, 0, 0, 0));
    QN_CHECK(transform->SetInputType(0, input_type.get(), 0));
    QN_TRY(decoder.set_output_type());
    QN_CHECK(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
    QN_CHECK(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0));
    logger.info("H.264 decoder ready", log::field("dxva", bool(decoder.manager_)));
    return decoder;
}

void Decoder::offer_device() {
    if (!mf::is_d3d11_aware(transform_))
        return;
    auto manager = mf::dxgi_device_manager(d3d_);
    if (manager && SUCCEEDED(transform_->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, ULONG_PTR(manager->get()))))
        manager_ = *std::move(manager);
}

WinResult<> Decoder::set_output_type() {
    for (DWORD i = 0; auto type = obtain<IMFMediaType>(&IMFTransform::GetOutputAvailableType, transform_, 0, i); ++i) {
        GUID subtype{};
        QN_CHECK((*type)->GetGUID(MF_MT_SUBTYPE, &subtype));
        if (subtype == MFVideoFormat_NV12) {
            QN_CHECK(transform_->SetOutputType(0, type->get(), 0));
            read_layout(*type);
            break;
        }
    }
    // Before anything else can fail: an upload by the new layout would overrun a texture of the old size.
    copy_ = nullptr;
    stream_ = QN_TRY(mf::output_stream_info(transform_));
    return {};
}

void Decoder::read_layout(const Com<IMFMediaType>& type) {
    if (UINT64 size = 0; SUCCEEDED(type->GetUINT64(MF_MT_FRAME_SIZE, &size))) {
        width_ = size >> 32;
        height_ = size & UINT32_MAX;
    }
    if (FAILED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride_)) || stride_ < width_ || stride_ > max_stride_bytes)
        stride_ = width_;
}

WinResult<std::optional<Picture>> Decoder::decode(ByteView access_unit, std::int64_t time) {
    auto sample = QN_TRY(mf::sample_from_bytes(access_unit, time, 0));
    std::optional<Picture> newest;
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        auto code = transform_->ProcessInput(0, sample.get(), 0);
        if (code != MF_E_NOTACCEPTING)
            QN_CHECK(code);
        QN_TRY(receive(newest));
        if (SUCCEEDED(code))
            return newest;
    }
    return failure(MF_E_NOTACCEPTING);
}

WinResult<> Decoder::receive(std::optional<Picture>& newest) {
    for (int changes = 0; changes < max_attempts;) {
        auto output = QN_TRY(mf::process_output(transform_, stream_));
        if (std::holds_alternative<mf::NeedMoreInput>(output))
            return {};
        if (auto* sample = std::get_if<mf::Sample>(&output)) {
            newest = QN_TRY(picture_in(*sample));
            changes = 0;
        } else {
            QN_TRY(set_output_type());
            ++changes;
        }
    }
    return failure(MF_E_TRANSFORM_STREAM_CHANGE);
}

WinResult<Picture> Decoder::picture_in(const mf::Sample& sample) {
    auto buffer = QN_TRY(obtain<IMFMediaBuffer>(&IMFSample::GetBufferByIndex, sample, 0));
    auto surface = buffer.try_query<IMFDXGIBuffer>();
    if (!surface)
        return upload(QN_TRY(mf::sample_bytes(sample)));

    auto texture = QN_TRY(obtain<ID3D11Texture2D>(&IMFDXGIBuffer::GetResource, surface));
    UINT index = 0;
    QN_CHECK(surface->GetSubresourceIndex(&index));
    return Picture{std::move(texture), index};
}

WinResult<Picture> Decoder::upload(ByteView nv12) {
    if (!copy_)
        copy_ = QN_TRY(d3d::create_gpu_texture(d3d_, width_, height_, DXGI_FORMAT_NV12));
    if (nv12.size() >= std::size_t{stride_} * height_ * 3 / 2)
        d3d_.context->UpdateSubresource(copy_.get(), 0, nullptr, nv12.data(), stride_, 0);
    return Picture{copy_};
}

} // namespace qn::win::decoder

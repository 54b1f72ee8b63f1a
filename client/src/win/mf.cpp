#include "client/src/win/mf.h"

#include <algorithm>

namespace qn::win::mf {

namespace {

constexpr std::uint32_t min_output_buffer_bytes = 1 << 20;

WinResult<Sample> sample_of(const Com<IMFMediaBuffer>& buffer) {
    auto sample = QN_TRY(obtain<IMFSample>(MFCreateSample));
    QN_CHECK(sample->AddBuffer(buffer.get()));
    return sample;
}

WinResult<Sample> timed_sample_of(const Com<IMFMediaBuffer>& buffer, std::int64_t time, std::int64_t duration) {
    auto sample = QN_TRY(sample_of(buffer));
    QN_CHECK(sample->SetSampleTime(time));
    QN_CHECK(sample->SetSampleDuration(duration));
    return sample;
}

constexpr std::uint64_t pack(std::uint32_t high, std::uint32_t low) {
    return std::uint64_t{high} << 32 | low;
}

} // namespace

void startup_once() {
    [[maybe_unused]] static const HRESULT started = MFStartup(MF_VERSION, MFSTARTUP_FULL);
}

WinResult<Com<IMFMediaType>> video_media_type(const GUID& subtype, std::uint32_t width, std::uint32_t height,
                                              std::uint32_t fps) {
    auto type = QN_TRY(obtain<IMFMediaType>(MFCreateMediaType));
    QN_CHECK(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video));
    QN_CHECK(type->SetGUID(MF_MT_SUBTYPE, subtype));
    if (width != 0)
        QN_CHECK(type->SetUINT64(MF_MT_FRAME_SIZE, pack(width, height)));
    if (fps != 0)
        QN_CHECK(type->SetUINT64(MF_MT_FRAME_RATE, pack(fps, 1)));
    QN_CHECK(type->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, pack(1, 1)));
    QN_CHECK(type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive));
    QN_CHECK(type->SetUINT32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709));
    QN_CHECK(type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_16_235));
    return type;
}

WinResult<Bytes> sample_bytes(const Sample& sample) {
    auto buffer = QN_TRY(obtain<IMFMediaBuffer>(&IMFSample::ConvertToContiguousBuffer, sample));
    BYTE* data = nullptr;
    DWORD length = 0;
    QN_CHECK(buffer->Lock(&data, nullptr, &length));
    auto bytes = to_bytes({data, length});
    QN_CHECK(buffer->Unlock());
    return bytes;
}

WinResult<Sample> sample_from_bytes(ByteView bytes, std::int64_t time, std::int64_t duration) {
    auto length = static_cast<DWORD>(bytes.size());
    auto buffer = QN_TRY(obtain<IMFMediaBuffer>(MFCreateMemoryBuffer, std::max<DWORD>(length, 1)));
    BYTE* data = nullptr;
    QN_CHECK(buffer->Lock(&data, nullptr, nullptr));
    std::copy_n(bytes.data(), length, data);
    QN_CHECK(buffer->Unlock());
    QN_CHECK(buffer->SetCurrentLength(length));
    return timed_sample_of(buffer, time, duration);
}

WinResult<Sample> sample_from_texture(const d3d::Texture& texture, std::int64_t time, std::int64_t duration) {
    auto buffer =
        QN_TRY(obtain<IMFMediaBuffer>(MFCreateDXGISurfaceBuffer, __uuidof(ID3D11Texture2D), texture.get(), 0, FALSE));
    // Such a buffer starts out empty, and some encoders take it at its word.
    DWORD length = 0;
    QN_CHECK(QN_TRY(buffer.query<IMF2DBuffer>())->GetContiguousLength(&length));
    QN_CHECK(buffer->SetCurrentLength(length));
    return timed_sample_of(buffer, time, duration);
}

WinResult<Com<IMFDXGIDeviceManager>> dxgi_device_manager(const d3d::Device& d3d) {
    UINT token = 0;
    auto manager = QN_TRY(obtain<IMFDXGIDeviceManager>(MFCreateDXGIDeviceManager, &token));
    QN_CHECK(manager->ResetDevice(d3d.device.get(), token));
    return manager;
}

WinResult<OutputStreamInfo> output_stream_info(const Transform& transform) {
    MFT_OUTPUT_STREAM_INFO info{};
    QN_CHECK(transform->GetOutputStreamInfo(0, &info));
    return OutputStreamInfo{(info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES) != 0, info.cbSize};
}

WinResult<OutputResult> process_output(const Transform& transform, OutputStreamInfo stream) {
    Sample prepared;
    if (!stream.provides_samples) {
        auto size = std::max(stream.buffer_size, min_output_buffer_bytes);
        auto buffer = QN_TRY(obtain<IMFMediaBuffer>(MFCreateMemoryBuffer, size));
        prepared = QN_TRY(sample_of(buffer));
    }

    // Whatever the outcome, the references left in `output` are ours.
    MFT_OUTPUT_DATA_BUFFER output{.pSample = prepared.detach()};
    DWORD status = 0;
    auto code = transform->ProcessOutput(0, 1, &output, &status);
    auto sample = Sample::adopt(output.pSample);
    auto events = Com<IMFCollection>::adopt(output.pEvents);

    if (code == MF_E_TRANSFORM_STREAM_CHANGE)
        return StreamChange{};
    if (code == MF_E_TRANSFORM_NEED_MORE_INPUT)
        return NeedMoreInput{};
    QN_CHECK(code);
    if (!sample)
        return failure(E_UNEXPECTED);
    return sample;
}

} // namespace qn::win::mf

#include "client/src/win/mf.h"

#include <algorithm>
#include <atomic>

#include <evr.h>

// MinGW declares the sample that tells its owner when it is let go, but not the function that makes one.
extern "C" HRESULT WINAPI MFCreateTrackedSample(IMFTrackedSample** sample);

namespace qn::win::mf {

namespace {

constexpr std::uint32_t min_output_buffer_bytes = 1 << 20;

WinResult<Sample> sample_of(const Com<IMFMediaBuffer>& buffer) {
    auto sample = QN_TRY(obtain<IMFSample>(MFCreateSample));
    QN_CHECK(sample->AddBuffer(buffer.get()));
    return sample;
}

WinResult<Sample> timed_sample_of(Sample sample, const Com<IMFMediaBuffer>& buffer, std::int64_t time,
                                  std::int64_t duration) {
    QN_CHECK(sample->AddBuffer(buffer.get()));
    QN_CHECK(sample->SetSampleTime(time));
    QN_CHECK(sample->SetSampleDuration(duration));
    return sample;
}

/// Called by a tracked sample once the last reference to it other than its own is gone.
class ReleaseNotice : public IMFAsyncCallback {
public:
    static Com<IMFAsyncCallback> create(std::function<void()> released) {
        return Com<IMFAsyncCallback>::adopt(new ReleaseNotice(std::move(released)));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        *object = id == __uuidof(IUnknown) || id == __uuidof(IMFAsyncCallback) ? this : nullptr;
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override {
        auto left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult*) override {
        released_();
        return S_OK;
    }

private:
    explicit ReleaseNotice(std::function<void()> released) : released_(std::move(released)) {}
    virtual ~ReleaseNotice() = default;

    std::atomic<ULONG> references_ = 1;
    std::function<void()> released_;
};

WinResult<Sample> tracked_sample(std::function<void()> released) {
    auto tracked = QN_TRY(obtain<IMFTrackedSample>(MFCreateTrackedSample));
    QN_CHECK(tracked->SetAllocator(ReleaseNotice::create(std::move(released)).get(), nullptr));
    return tracked.query<IMFSample>();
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
    return timed_sample_of(QN_TRY(obtain<IMFSample>(MFCreateSample)), buffer, time, duration);
}

WinResult<Sample> sample_from_texture(const d3d::Texture& texture, std::int64_t time, std::int64_t duration,
                                      std::function<void()> released) {
    auto buffer =
        QN_TRY(obtain<IMFMediaBuffer>(MFCreateDXGISurfaceBuffer, __uuidof(ID3D11Texture2D), texture.get(), 0, FALSE));
    // Such a buffer starts out empty, and some encoders take it at its word.
    DWORD length = 0;
    QN_CHECK(QN_TRY(buffer.query<IMF2DBuffer>())->GetContiguousLength(&length));
    QN_CHECK(buffer->SetCurrentLength(length));
    return timed_sample_of(QN_TRY(tracked_sample(std::move(released))), buffer, time, duration);
}

WinResult<Com<IMFDXGIDeviceManager>> dxgi_device_manager(const d3d::Device& d3d) {
    UINT token = 0;
    auto manager = QN_TRY(obtain<IMFDXGIDeviceManager>(MFCreateDXGIDeviceManager, &token));
    QN_CHECK(manager->ResetDevice(d3d.device.get(), token));
    return manager;
}

bool is_d3d11_aware(const Transform& transform) {
    auto attributes = obtain<IMFAttributes>(&IMFTransform::GetAttributes, transform);
    UINT32 aware = 0;
    return attributes && SUCCEEDED((*attributes)->GetUINT32(MF_SA_D3D11_AWARE, &aware)) && aware;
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

#include "client/src/win/encoder.h"

#include <algorithm>
#include <cwchar>
#include <optional>

#include <codecapi.h>
#include <dxgi.h>
#include <wmcodecdsp.h>

#include "base/src/log.h"
#include "base/src/utility.h"

namespace qn::win::encoder {

namespace {

constexpr log::Target logger{"qn_client::win::encoder"};

// Keyframes are large, so in effect they come only when one is asked for.
constexpr std::uint32_t seconds_between_keyframes = 600;

// MinGW lacks this attribute of a hardware transform's activation object: "VEN_" and the PCI vendor id in hexadecimal.
constexpr GUID enum_vendor_id{0x3aecb0cc, 0x035b, 0x4bcc, {0x81, 0x85, 0x2b, 0x8d, 0x55, 0x1e, 0xf3, 0xaf}};

std::optional<DXGI_ADAPTER_DESC> adapter_of(const d3d::Device& d3d) {
    auto device = d3d.device.try_query<IDXGIDevice>();
    if (!device)
        return std::nullopt;
    auto adapter = obtain<IDXGIAdapter>(&IDXGIDevice::GetAdapter, device);
    DXGI_ADAPTER_DESC description{};
    if (!adapter || FAILED((*adapter)->GetDesc(&description)))
        return std::nullopt;
    return description;
}

std::optional<LUID> adapter_luid_of(const Com<IMFActivate>& encoder) {
    LUID luid{};
    if (SUCCEEDED(encoder->GetBlob(enum_adapter_luid, reinterpret_cast<UINT8*>(&luid), sizeof luid, nullptr)))
        return luid;
    if (UINT64 packed = 0; SUCCEEDED(encoder->GetUINT64(enum_adapter_luid, &packed)))
        return LUID{.LowPart = static_cast<DWORD>(packed), .HighPart = static_cast<LONG>(packed >> 32)};
    return std::nullopt;
}

enum class Place { capturing_adapter, unknown, other_adapter };

Place place_of(const Com<IMFActivate>& encoder, const DXGI_ADAPTER_DESC& capturing) {
    if (auto luid = adapter_luid_of(encoder)) {
        bool same = luid->LowPart == capturing.AdapterLuid.LowPart && luid->HighPart == capturing.AdapterLuid.HighPart;
        return same ? Place::capturing_adapter : Place::other_adapter;
    }
    wchar_t* vendor = nullptr;
    UINT32 length = 0;
    if (FAILED(encoder->GetAllocatedString(enum_vendor_id, &vendor, &length)))
        return Place::unknown;
    Owned<wchar_t, CoTaskMemFree> owner(vendor);
    std::array<wchar_t, 16> capturing_vendor{};
    swprintf(capturing_vendor.data(), capturing_vendor.size(), L"VEN_%04X", capturing.VendorId);
    return _wcsicmp(vendor, capturing_vendor.data()) == 0 ? Place::capturing_adapter : Place::other_adapter;
}

/// The best one first. A computer with two graphics cards lists the encoders of both, and one of another card than
/// the capture's would refuse its device.
std::vector<Com<IMFActivate>> hardware_encoders(const d3d::Device& d3d) {
    MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_NV12};
    MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_H264};
    IMFActivate** found = nullptr;
    UINT32 count = 0;
    if (FAILED(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER, &input,
                         &output, &found, &count)))
        return {};

    Owned<IMFActivate*, CoTaskMemFree> array(found);
    std::vector<Com<IMFActivate>> encoders;
    for (auto* encoder : std::span(found, count))
        encoders.push_back(Com<IMFActivate>::adopt(encoder));
    if (auto capturing = adapter_of(d3d))
        std::ranges::stable_sort(encoders, {}, [&](const auto& encoder) { return place_of(encoder, *capturing); });
    return encoders;
}

// An asynchronous transform and its event queue keep each other alive until it is shut down.
void shut_down(const mf::Transform& transform) {
    if (auto asynchronous = transform.try_query<IMFShutdown>())
        asynchronous->Shutdown();
}

mf::Transform activate_hardware_encoder(const d3d::Device& d3d) {
    for (const auto& encoder : hardware_encoders(d3d)) {
        auto transform = obtain<IMFTransform>(&IMFActivate::ActivateObject, encoder);
        if (!transform)
            continue;
        // Without the capture's device, a hardware encoder cannot take the capture's textures.
        if (mf::is_d3d11_aware(*transform))
            return *transform;
        shut_down(*transform);
    }
    return nullptr;
}

} // namespace

WinResult<Encoder> Encoder::open(const d3d::Device& d3d, Settings settings, bool prefer_hardware) {
    join_multithreaded_apartment();
    mf::startup_once();

    if (auto transform = prefer_hardware ? activate_hardware_encoder(d3d) : nullptr) {
        auto encoder = configure(d3d, std::move(transform), true, settings);
        if (encoder)
            return encoder;
        logger.warn("hardware H.264 encoder unavailable", log::field("error", encoder.error()));
    }
    auto transform =
        QN_TRY(obtain<IMFTransform>(CoCreateInstance, CLSID_CMSH264EncoderMFT, nullptr, CLSCTX_INPROC_SERVER));
    return configure(d3d, std::move(transform), false, settings);
}

Encoder::~Encoder() {
    if (transform_)
        shut_down(transform_);
}

WinResult<Encoder> Encoder::configure(const d3d::Device& d3d, mf::Transform transform, bool hardware,
                                      Settings settings) {
    Encoder encoder(d3d, transform, settings);
    bool is_async = QN_TRY(encoder.unlock_if_asynchronous());
    if (hardware) {
        QN_TRY(encoder.share_device());
        encoder.input_bind_flags_ = encoder.asked_bind_flags();
    }
    encoder.tune_for_streaming();
    QN_TRY(encoder.set_media_types());
    QN_CHECK(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
    QN_CHECK(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0));
    encoder.output_ = QN_TRY(mf::output_stream_info(transform));
    if (is_async)
        encoder.events_ = QN_TRY(transform.query<IMFMediaEventGenerator>());
    if (!hardware)
        encoder.staging_ = QN_TRY(d3d::create_texture(d3d, settings.width, settings.height, DXGI_FORMAT_NV12));

    logger.info("H.264 encoder ready", log::field("hardware", hardware), log::field("is_async", is_async),
                log::field("width", settings.width), log::field("height", settings.height));
    return encoder;
}

WinResult<bool> Encoder::unlock_if_asynchronous() {
    auto attributes = obtain<IMFAttributes>(&IMFTransform::GetAttributes, transform_);
    UINT32 is_async = 0;
    if (!attributes || FAILED((*attributes)->GetUINT32(MF_TRANSFORM_ASYNC, &is_async)) || is_async == 0)
        return false;
    QN_CHECK((*attributes)->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, TRUE));
    return true;
}

// An encoder that needs its input textures bound for more than being written states so on its input stream.
UINT Encoder::asked_bind_flags() const {
    UINT32 flags = 0;
    if (auto attributes = obtain<IMFAttributes>(&IMFTransform::GetInputStreamAttributes, transform_, 0))
        (*attributes)->GetUINT32(MF_SA_D3D11_BINDFLAGS, &flags);
    return flags;
}

WinResult<> Encoder::share_device() {
    device_manager_ = QN_TRY(mf::dxgi_device_manager(d3d_));
    return check(
        transform_->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(device_manager_.get())));
}

void Encoder::tune_for_streaming() {
    codec_api_ = transform_.try_query<ICodecAPI>();
    if (!codec_api_)
        return;
    VARIANT on{};
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    codec_api_->SetValue(&CODECAPI_AVLowLatencyMode, &on);
    set_property(CODECAPI_AVEncCommonRateControlMode, eAVEncCommonRateControlMode_CBR);
    set_property(CODECAPI_AVEncCommonMeanBitRate, settings_.bitrate);
    set_property(CODECAPI_AVEncMPVGOPSize, settings_.fps * seconds_between_keyframes);
    set_property(CODECAPI_AVEncMPVDefaultBPictureCount, 0);
}

// An encoder accepts an input type only once it knows its output type.
WinResult<> Encoder::set_media_types() {
    auto output = QN_TRY(mf::video_media_type(MFVideoFormat_H264, width(), height(), settings_.fps));
    QN_CHECK(output->SetUINT32(MF_MT_AVG_BITRATE, settings_.bitrate));
    QN_CHECK(output->SetUINT32(MF_MT_MPEG2_PROFILE, eAVEncH264VProfile_Main));
    QN_CHECK(transform_->SetOutputType(0, output.get(), 0));

    auto input = QN_TRY(mf::video_media_type(MFVideoFormat_NV12, width(), height(), settings_.fps));
    return check(transform_->SetInputType(0, input.get(), 0));
}

// Encoders differ in the properties that they know, and none is needed for a valid stream.
void Encoder::set_property(const GUID& property, std::uint32_t value) {
    VARIANT number{};
    number.vt = VT_UI4;
    number.ulVal = value;
    if (codec_api_)
        codec_api_->SetValue(&property, &number);
}

} // namespace qn::win::encoder

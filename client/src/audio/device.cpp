#include "client/src/audio/device.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "base/src/text.h"
#include "base/src/thread.h"
#include "base/src/utility.h"
#include "client/src/audio/miniaudio_options.h"

namespace qn::audio {

namespace {

constexpr auto app_name = "QuillNest";

// PA_CHANNEL_MAP_ALSA. In the default order the second of six channels is not the right one.
constexpr int pulse_left_and_right_first = 1;

using Step = OpenError::Step;

std::unexpected<OpenError> failure(Step step, ma_result result) {
    return std::unexpected(OpenError{step, Error(ma_result_description(result))});
}

SampleFormat sample_format(ma_format format) {
    switch (format) {
    case ma_format_u8: return SampleFormat::U8;
    case ma_format_s16: return SampleFormat::I16;
    case ma_format_s24: return SampleFormat::I24;
    case ma_format_s32: return SampleFormat::I32;
    default: return SampleFormat::F32;
    }
}

// From the list, since asking PulseAudio about a default device that is not there crashes miniaudio.
Result<ma_device_id, OpenError> default_output(ma_context& context) {
    ma_device_info* first = nullptr;
    ma_uint32 count = 0;
    if (auto result = ma_context_get_devices(&context, &first, &count, nullptr, nullptr); result != MA_SUCCESS)
        return failure(Step::FindDevice, result);
    std::span outputs(first, count);
    auto found = std::ranges::find_if(outputs, &ma_device_info::isDefault);
    if (found == outputs.end())
        return failure(Step::FindDevice, MA_NO_DEVICE);
    return found->id;
}

ma_device_id monitor_of(const ma_device_id& sink) {
    ma_device_id monitor{};
    fmt::format_to_n(monitor.pulse, sizeof monitor.pulse - 1, "{}.monitor", sink.pulse);
    return monitor;
}

// Format, channels and rate are left open, which asks for the device's own.
ma_device_config plain_config(ma_device_type type) {
    auto config = ma_device_config_init(type);
    config.noPreSilencedOutputBuffer = true;
    config.noClip = true;
    config.noFixedSizedCallback = true;
    config.wasapi.noAutoStreamRouting = true;
    config.wasapi.noHardwareOffloading = true;
    config.pulse.pStreamNamePlayback = config.pulse.pStreamNameCapture = app_name;
    config.pulse.channelMap = pulse_left_and_right_first;
    return config;
}

void close_device(ma_device* device) {
    // Without the stop, closing would wait for the next buffer, which a device that went away never asks for.
    ma_device_stop(device);
    ma_device_uninit(device);
}

} // namespace

std::unexpected<Error> unsupported(SampleFormat format) {
    constexpr std::array names{"u8", "i16", "u16", "i24", "i32", "f32", "f64"};
    return fail("formato de sonido no admitido: {}", names[std::to_underlying(format)]);
}

struct Stream::State {
    StreamConfig config{};
    DataCallback on_data;
    std::atomic<ErrorCallback> on_error = nullptr; ///< only while the stream should be playing

    // miniaudio keeps pointers to both, and has its caller provide their memory.
    ma_context context{};
    ma_device device{};
    Owned<ma_context, ma_context_uninit> open_context;
    Owned<ma_device, close_device> open_device;

    ~State() { on_error = nullptr; }

    Result<void, OpenError> connect(Kind kind) {
        // ALSA has no loopback.
        constexpr std::array backends{ma_backend_wasapi, ma_backend_pulseaudio, ma_backend_alsa};
        auto count = kind == Kind::Loopback ? backends.size() - 1 : backends.size();
        auto settings = ma_context_config_init();
        settings.pulse.pApplicationName = app_name;
        if (auto result = ma_context_init(backends.data(), count, &settings, &context); result != MA_SUCCESS)
            return failure(Step::FindDevice, result);
        open_context.reset(&context);
        ma_log_register_callback(ma_context_get_log(&context), ma_log_callback_init(on_log, this));
        return {};
    }

    Result<void, OpenError> build_playback() {
        // ALSA does not say which device is the default, nor whether there is one, until it is opened.
        if (context.backend != ma_backend_alsa)
            QN_TRY(default_output(context));
        QN_TRY(build(plain_config(ma_device_type_playback)));
        config = {sample_format(device.playback.format), device.playback.channels, device.sampleRate};
        return {};
    }

    Result<void, OpenError> build_loopback() {
        auto source = QN_TRY(default_output(context));
        bool pulse = context.backend == ma_backend_pulseaudio;
        if (pulse)
            source = monitor_of(source);
        auto settings = plain_config(pulse ? ma_device_type_capture : ma_device_type_loopback);
        // A stream that names its source ends with it. Any other would be moved on, perhaps to a microphone.
        settings.capture.pDeviceID = &source;
        QN_TRY(build(settings));
        config = {sample_format(device.capture.format), device.capture.channels, device.sampleRate};
        return {};
    }

    Result<void, OpenError> build(ma_device_config settings) {
        settings.pUserData = this;
        settings.dataCallback = on_buffer;
        settings.notificationCallback = on_notification;
        switch (auto result = ma_device_init(&context, &settings, &device)) {
        case MA_SUCCESS: open_device.reset(&device); return {};
        case MA_FAILED_TO_OPEN_BACKEND_DEVICE:
            return failure(context.backend == ma_backend_alsa ? Step::FindDevice : Step::BuildStream, result);
        case MA_FORMAT_NOT_SUPPORTED: return failure(Step::ReadConfig, result);
        default: return failure(Step::BuildStream, result);
        }
    }

    void report(std::string_view error) const {
        if (auto callback = on_error.load())
            run_guarded([&] { callback(error); });
    }

    static void on_buffer(ma_device* device, void* output, const void* input, ma_uint32 frames) {
        auto& self = *static_cast<State*>(device->pUserData);
        DeviceBuffer buffer{input, output, std::size_t{frames} * self.config.channels};
        run_guarded([&] { self.on_data(buffer); });
    }

    static void on_notification(const ma_device_notification* notification) {
        if (notification->type == ma_device_notification_type_stopped)
            static_cast<State*>(notification->pDevice->pUserData)->report("the device stopped");
    }

    static void on_log(void* self, ma_uint32 level, const char* message) {
        if (level == MA_LOG_LEVEL_ERROR)
            static_cast<State*>(self)->report(trim(message));
    }
};

Stream::Stream() : state_(std::make_unique<State>()) {}
Stream::Stream(Stream&&) noexcept = default;
Stream::~Stream() = default;

Result<Stream, OpenError> Stream::open(Kind kind) {
    Stream stream;
    QN_TRY(stream.state_->connect(kind));
    QN_TRY(kind == Kind::Playback ? stream.state_->build_playback() : stream.state_->build_loopback());
    return stream;
}

StreamConfig Stream::config() const {
    return state_->config;
}

Result<> Stream::play(DataCallback on_data, ErrorCallback on_error) {
    state_->on_data = std::move(on_data);
    if (auto result = ma_device_start(&state_->device); result != MA_SUCCESS)
        return fail(ma_result_description(result));
    state_->on_error = on_error;
    return {};
}

} // namespace qn::audio

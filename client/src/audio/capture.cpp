#include "client/src/audio/capture.h"

#include <algorithm>
#include <vector>

#include "base/src/log.h"
#include "client/src/audio/samples.h"

namespace qn::audio {

namespace {

constexpr log::Target logger{"qn_client::audio"};
constexpr auto cannot_capture = "no se pudo capturar el sonido";

void on_capture_error(std::string_view error) {
    logger.warn("sound capture", log::field("error", error));
}

template <class Sample>
DataCallback capture_callback(StreamConfig config, SampleSink sink) {
    return [config, sink = std::move(sink), scratch = std::vector<float>()](DeviceBuffer buffer) mutable {
        if constexpr (std::same_as<Sample, float>) {
            sink(buffer.captured<float>(), config.rate, config.channels);
        } else {
            scratch.resize(buffer.samples);
            std::ranges::transform(buffer.captured<Sample>(), scratch.begin(), to_float<Sample>);
            sink(scratch, config.rate, config.channels);
        }
    };
}

Result<DataCallback> callback_for(StreamConfig config, SampleSink sink) {
    switch (config.format) {
    case SampleFormat::I16: return capture_callback<std::int16_t>(config, std::move(sink));
    case SampleFormat::I32: return capture_callback<std::int32_t>(config, std::move(sink));
    case SampleFormat::F32: return capture_callback<float>(config, std::move(sink));
    default: return unsupported(config.format);
    }
}

Error describe(const OpenError& error) {
    if (error.step == OpenError::Step::FindDevice)
        return Error("este equipo no tiene salida de sonido");
    return error.cause.within(error.step == OpenError::Step::ReadConfig ? "sonido" : cannot_capture);
}

} // namespace

Result<Stream> capture_sound(SampleSink sink) {
    auto stream = Stream::open(Stream::Kind::Loopback);
    if (!stream)
        return fail(describe(stream.error()));
    auto callback = QN_TRY(callback_for(stream->config(), std::move(sink)));
    QN_TRY(context(cannot_capture, stream->play(std::move(callback), on_capture_error)));
    return *std::move(stream);
}

} // namespace qn::audio

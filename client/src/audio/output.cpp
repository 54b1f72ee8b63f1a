#include "client/src/audio/output.h"

#include <algorithm>

#include "base/src/log.h"
#include "client/src/audio/output_resampler.h"

namespace qn::audio {

namespace {

constexpr log::Target logger{"qn_client::audio"};
constexpr auto output_failed = "salida de sonido";

void on_output_error(std::string_view error) {
    logger.warn("sound output", log::field("error", error));
}

template <class Sample>
DataCallback output_callback(StreamConfig config, std::shared_ptr<PlaybackBuffer> buffer) {
    return [buffer = std::move(buffer), resampler = OutputResampler(config.rate, config.channels),
            scratch = std::vector<float>()](DeviceBuffer out) mutable {
        scratch.resize(out.samples);
        resampler.fill_output(*buffer, scratch);
        std::ranges::transform(scratch, out.to_fill<Sample>().begin(), from_float<Sample>);
    };
}

Result<DataCallback> callback_for(StreamConfig config, std::shared_ptr<PlaybackBuffer> buffer) {
    switch (config.format) {
    case SampleFormat::I16: return output_callback<std::int16_t>(config, std::move(buffer));
    case SampleFormat::U16: return output_callback<std::uint16_t>(config, std::move(buffer));
    case SampleFormat::I32: return output_callback<std::int32_t>(config, std::move(buffer));
    case SampleFormat::F32: return output_callback<float>(config, std::move(buffer));
    case SampleFormat::F64: return output_callback<double>(config, std::move(buffer));
    default: return unsupported(config.format);
    }
}

Error describe(const OpenError& error) {
    if (error.step == OpenError::Step::FindDevice)
        return Error("no hay salida de sonido");
    return error.cause.within(output_failed);
}

} // namespace

Result<Stream> build_output_stream(std::shared_ptr<PlaybackBuffer> buffer) {
    auto stream = Stream::open(Stream::Kind::Playback);
    if (!stream)
        return fail(describe(stream.error()));
    auto callback = QN_TRY(callback_for(stream->config(), std::move(buffer)));
    QN_TRY(context(output_failed, stream->play(std::move(callback), on_output_error)));
    return *std::move(stream);
}

} // namespace qn::audio

#include "client/src/win/encoder.h"

#include <algorithm>

#include <codecapi.h>

#include "base/src/utility.h"
#include "client/src/win/sleep.h"

namespace qn::win::encoder {

namespace {
constexpr auto input_wait = 500ms, input_poll = 1ms;
constexpr auto output_wait = 100ms;
constexpr auto output_poll = 500us;
constexpr std::int64_t ticks_per_us = 10, ticks_per_second = 10'000'000;

// More than a transform has any reason for, for one output.
constexpr int max_stream_changes = 4;

std::vector<Bytes> parameter_sets_in(IMFMediaType* type) {
    UINT8* header = nullptr;
    UINT32 size = 0;
    if (FAILED(type->GetAllocatedBlob(MF_MT_MPEG_SEQUENCE_HEADER, &header, &size)))
        return {};
    Owned<UINT8, CoTaskMemFree> owner(header);
    return h264::split_annexb({header, size}).parameter_sets;
}

void let_go(Locked<std::vector<ID3D11Texture2D*>>& held, ID3D11Texture2D* texture) {
    auto textures = held.lock();
    if (auto found = std::ranges::find(*textures, texture); found != textures->end())
        textures->erase(found);
}
} // namespace

WinResult<std::vector<EncodedFrame>> Encoder::encode(const d3d::Texture& texture, std::uint64_t capture_us,
                                                     bool force_keyframe, std::uint32_t bitrate) {
    if (std::exchange(settings_.bitrate, bitrate) != bitrate)
        set_property(CODECAPI_AVEncCommonMeanBitRate, bitrate);
    auto input = QN_TRY(input_sample(texture, capture_us));
    if (force_keyframe)
        set_property(CODECAPI_AVEncVideoForceKeyFrame, 1);

    Frames frames;
    took_picture_ = true;
    QN_TRY(events_ ? run_asynchronous(input, frames) : run_synchronous(input, frames));
    return frames;
}

WinResult<mf::Sample> Encoder::input_sample(const d3d::Texture& texture, std::uint64_t capture_us) {
    auto time = static_cast<std::int64_t>(capture_us * ticks_per_us);
    auto duration = ticks_per_second / settings_.fps;
    newest_capture_us_ = capture_us;
    if (!hardware())
        return mf::sample_from_bytes(QN_TRY(read_back(texture)), time, duration);

    auto sample = QN_TRY(mf::sample_from_texture(texture, time, duration,
                                                 [held = held_, picture = texture.get()] { let_go(*held, picture); }));
    held_->lock()->push_back(texture.get());
    return sample;
}

bool Encoder::holds(const d3d::Texture& texture) const {
    auto held = held_->lock();
    return std::ranges::find(*held, texture.get()) != held->end();
}

WinResult<Bytes> Encoder::read_back(const d3d::Texture& texture) {
    d3d_.context->CopyResource(staging_.get(), texture.get());
    auto mapped = QN_TRY(d3d::MappedTexture::read(d3d_, staging_));

    // The chroma rows follow the luma rows, and are as long.
    std::size_t rows = height() + height() / 2;
    Bytes picture;
    picture.reserve(rows * width());
    for (std::size_t row = 0; row < rows; ++row)
        append(picture, {mapped.data() + row * mapped.row_pitch(), width()});
    return picture;
}

WinResult<> Encoder::run_synchronous(const mf::Sample& input, Frames& frames) {
    QN_CHECK(transform_->ProcessInput(0, input.get(), 0));
    for (bool more = true; more;)
        more = QN_TRY(collect_output(frames));
    return {};
}

WinResult<> Encoder::run_asynchronous(const mf::Sample& input, Frames& frames) {
    for (auto deadline = Clock::now() + input_wait; need_input_ == 0;) {
        if (QN_TRY(pump_events(frames)))
            continue;
        if (Clock::now() > deadline) {
            took_picture_ = false; // a stalled encoder costs this picture, not the stream
            return {};
        }
        sleep_precisely(input_poll);
    }
    QN_CHECK(transform_->ProcessInput(0, input.get(), 0));
    --need_input_;
    ++pictures_inside_;
    last_input_ = Clock::now();

    for (auto deadline = Clock::now() + output_wait; frames.empty() && need_input_ == 0 && Clock::now() < deadline;) {
        if (!QN_TRY(pump_events(frames)))
            sleep_precisely(output_poll);
    }
    for (bool more = true; more;)
        more = QN_TRY(pump_events(frames));
    return {};
}

WinResult<std::vector<EncodedFrame>> Encoder::take_finished() {
    Frames frames;
    for (bool more = static_cast<bool>(events_); more;)
        more = QN_TRY(pump_events(frames));
    return frames;
}

// A transform that drops a picture never gives it out, so a picture is awaited only for as long as one output may take.
bool Encoder::awaits_output() const {
    return pictures_inside_ > 0 && Clock::now() - last_input_ < output_wait;
}

/// Handles one event; false when none was pending.
WinResult<bool> Encoder::pump_events(Frames& frames) {
    Com<IMFMediaEvent> event;
    auto code = events_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put());
    if (code == MF_E_NO_EVENTS_AVAILABLE)
        return false;
    QN_CHECK(code);
    if (!event)
        return failure(E_POINTER);

    MediaEventType type = MEUnknown;
    QN_CHECK(event->GetType(&type));
    if (type == METransformHaveOutput) {
        QN_TRY(collect_output(frames));
    } else if (type == METransformNeedInput) {
        ++need_input_;
    } else if (type == MEError) {
        // The transform cannot go on: its device was lost, or its driver failed.
        HRESULT status = E_FAIL;
        event->GetStatus(&status);
        return failure(FAILED(status) ? status : E_FAIL);
    }
    return true;
}

/// One output, after any changes of the output type; false when the transform has nothing more until it gets input.
/// An asynchronous transform announces the output once, also when a change of type comes first.
WinResult<bool> Encoder::collect_output(Frames& frames) {
    for (int changes = 0; changes <= max_stream_changes; ++changes) {
        auto buffer_size = std::max(output_.buffer_size, width() * height());
        auto outcome = mf::process_output(transform_, {output_.provides_samples, buffer_size});
        // After a change of type, an asynchronous transform may announce the held-back output again.
        if (changes > 0 && events_ && !outcome && outcome.error().code() == E_UNEXPECTED)
            return false;
        auto result = QN_TRY(std::move(outcome));
        if (std::holds_alternative<mf::NeedMoreInput>(result))
            return false;
        if (auto* sample = std::get_if<mf::Sample>(&result)) {
            QN_TRY(take_output(*sample, frames));
            return true;
        }
        QN_TRY(reset_output_type());
    }
    return failure(MF_E_TRANSFORM_STREAM_CHANGE);
}

WinResult<> Encoder::reset_output_type() {
    auto type = QN_TRY(obtain<IMFMediaType>(&IMFTransform::GetOutputAvailableType, transform_, 0, 0));
    QN_CHECK(transform_->SetOutputType(0, type.get(), 0));
    output_ = QN_TRY(mf::output_stream_info(transform_));
    if (auto parameter_sets = parameter_sets_in(type.get()); !parameter_sets.empty())
        parameter_sets_ = std::move(parameter_sets);
    return {};
}

WinResult<> Encoder::take_output(const mf::Sample& sample, Frames& frames) {
    pictures_inside_ -= pictures_inside_ > 0;
    auto split = h264::split_annexb(QN_TRY(mf::sample_bytes(sample)));
    EncodedFrame frame{std::move(split.parameter_sets), std::move(split.data), split.keyframe, capture_us_of(sample)};
    if (!frame.parameter_sets.empty()) {
        parameter_sets_ = frame.parameter_sets;
    } else if (frame.keyframe) {
        if (parameter_sets_.empty())
            parameter_sets_ = parameter_sets_of_output_type();
        frame.parameter_sets = parameter_sets_;
    }
    if (!frame.data.empty())
        frames.push_back(std::move(frame));
    return {};
}

// A transform gives an output the time of its input. Should one not, the newest picture is the best guess.
std::uint64_t Encoder::capture_us_of(const mf::Sample& sample) const {
    LONGLONG time = 0;
    if (FAILED(sample->GetSampleTime(&time)))
        return newest_capture_us_;
    return static_cast<std::uint64_t>(time / ticks_per_us);
}

// Some encoders keep the parameter sets out of the stream, in the output type.
std::vector<Bytes> Encoder::parameter_sets_of_output_type() const {
    auto type = obtain<IMFMediaType>(&IMFTransform::GetOutputCurrentType, transform_, 0);
    return type ? parameter_sets_in(type->get()) : std::vector<Bytes>();
}

} // namespace qn::win::encoder

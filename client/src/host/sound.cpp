#include "client/src/host/sound.h"

#include "base/src/environment.h"
#include "client/src/audio/capture.h"
#include "client/src/host/shared.h"

namespace qn::host {

namespace {

Result<audio::StreamThread> audio_in_thread(std::weak_ptr<HostShared> host) {
    auto sink = [host = std::move(host)](std::span<const float> samples, std::uint32_t rate, std::size_t channels) {
        if (auto shared = host.lock())
            push_audio_samples(*shared, samples, rate, channels);
    };
    return audio::start_stream_thread("quillnest-audio-in", [sink] { return audio::capture_sound(sink); });
}

Task<Result<audio::StopSender>> start_capture(std::weak_ptr<HostShared> host) {
    auto thread = QN_CO_TRY(audio_in_thread(std::move(host)));
    co_await any_ready(thread.started, Deadline::after(audio::device_start_limit));
    QN_CO_TRY(thread.started.try_recv().value_or(fail("sonido")));
    co_return std::move(thread.stop_tx);
}

bool is_on_for(const std::unique_ptr<HostSound>& sound, std::string_view session_id) {
    return sound && sound->session_id == session_id;
}

// Checked under the lock that the successor's stop takes: a session replaced while its capture was starting never
// takes the sound from the viewer who came after it.
bool take_over(HostShared& shared, const CurrentViewer& viewer, std::unique_ptr<HostSound>& sound) {
    auto slot = shared.sound.lock();
    if (viewer.replaced.is_set())
        return false;
    std::swap(*slot, sound);
    return true;
}

std::unique_ptr<HostSound> take_sound(HostShared& shared, std::string_view session_id) {
    auto sound = shared.sound.lock();
    return is_on_for(*sound, session_id) ? std::move(*sound) : nullptr;
}

} // namespace

Task<Result<>> start_audio(std::shared_ptr<HostShared> shared, const CurrentViewer& viewer) {
    if (is_on_for(*shared->sound.lock(), viewer.session_id))
        co_return {};
    auto encoder = QN_CO_TRY(audio::AudioEncoder::create(viewer.sender));
    auto sound = std::make_unique<HostSound>(viewer.session_id, std::move(encoder));
    if (!has_environment_variable("QN_APP_AUDIO"))
        sound->capture_stop = QN_CO_TRY(co_await start_capture(shared));
    if (!take_over(*shared, viewer, sound))
        co_return fail(replaced_text);
    shared->delegate->on_audio_sending(true);
    co_return {};
}

void stop_audio(HostShared& shared, std::string_view session_id) {
    if (take_sound(shared, session_id))
        shared.delegate->on_audio_sending(false);
}

void push_audio_samples(HostShared& shared, std::span<const float> samples, std::uint32_t sample_rate,
                        std::size_t channels) {
    if (auto sound = shared.sound.lock(); *sound)
        (*sound)->encoder.push(samples, sample_rate, channels);
}

} // namespace qn::host

#include "client/src/audio/playback_buffer.h"

#include <algorithm>

#include "client/src/audio/samples.h"

namespace qn::audio {

namespace {

constexpr std::size_t samples_per_ms = wire_rate_hz / 1000 * wire_channels;
constexpr std::size_t prebuffer_samples = 60 * samples_per_ms;
constexpr std::size_t trim_above_samples = 250 * samples_per_ms;
constexpr std::size_t trim_to_samples = 80 * samples_per_ms;
constexpr std::size_t initial_capacity = 24384;

} // namespace

PlaybackBuffer::PlaybackBuffer() {
    queue_.lock()->samples.reserve(initial_capacity);
}

void PlaybackBuffer::push(std::span<const float> samples) {
    auto queue = queue_.lock();
    auto& kept = queue->samples;
    kept.erase(kept.begin(), kept.begin() + std::exchange(queue->spent, 0));
    kept.insert(kept.end(), samples.begin(), samples.end());
    // Only whole frames go, so that left and right stay paired.
    if (kept.size() > trim_above_samples)
        queue->spent = kept.size() - kept.size() % wire_channels - trim_to_samples;
}

std::size_t PlaybackBuffer::room() {
    return trim_above_samples - std::min(trim_above_samples, queue_.lock()->waiting().size());
}

void PlaybackBuffer::take(std::span<float> out) {
    std::ranges::fill(out, 0.0f);
    auto queue = queue_.lock();
    auto waiting = queue->waiting();
    if (!queue->started && waiting.size() < prebuffer_samples)
        return;
    auto count = std::min(out.size(), waiting.size());
    std::ranges::copy(waiting.first(count), out.begin());
    queue->spent += count;
    queue->started = count == out.size();
}

} // namespace qn::audio

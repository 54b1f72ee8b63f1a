#include "tests/audio/sound_server.h"

#include <fstream>

namespace qn::test {

namespace {

constexpr std::uint32_t windows_per_second = 5;

std::ifstream open_server_file(const char* name, std::ios::openmode mode = {}) {
    return std::ifstream(server_file(name), mode | std::ios::binary);
}

testing::AssertionResult has_tones(const Samples& samples, std::uint32_t rate, std::size_t channels, Tone left,
                                   Tone right) {
    auto result = sounds_like(measure(samples, rate, channels, 0), left);
    return result ? sounds_like(measure(samples, rate, channels, 1), right) : result;
}

} // namespace

std::filesystem::path server_file(const char* name) {
    const char* folder = std::getenv("QN_SOUND_FOLDER");
    if (!folder)
        throw std::runtime_error("this test must run under tests/audio/with-sound-server");
    return std::filesystem::path(folder) / name;
}

testing::AssertionResult viewer_plays(Tone left, Tone right) {
    constexpr std::uint32_t rate = 48000;
    constexpr std::streamoff frame_bytes = 2 * sizeof(float), window_bytes = rate / windows_per_second * frame_bytes;
    std::streamoff start = open_server_file("viewer.f32", std::ios::ate).tellg() / frame_bytes * frame_bytes;
    auto result = testing::AssertionFailure() << "nothing was recorded";
    Samples window(window_bytes / sizeof(float));
    std::ignore = eventually([&] {
        if (!open_server_file("viewer.f32").seekg(start).read(reinterpret_cast<char*>(window.data()), window_bytes))
            return false;
        start += window_bytes / 4;
        result = has_tones(window, rate, 2, left, right);
        return static_cast<bool>(result);
    });
    return result;
}

int open_streams() {
    auto events = open_server_file("events");
    int count = 0;
    for (std::string line; std::getline(events, line);)
        if (line.contains("sink-input") || line.contains("source-output"))
            count += line.contains("'new'") - line.contains("'remove'");
    return count;
}

std::jthread keep_filled(audio::PlaybackBuffer& buffer, Tone left, Tone right) {
    return std::jthread([&buffer, packet = synthesize({left, right}, 48000, 960)](std::stop_token stop) {
        for (; !stop.stop_requested(); std::this_thread::sleep_for(std::chrono::milliseconds(5)))
            while (buffer.size() < 20000)
                buffer.push(packet);
    });
}

testing::AssertionResult Listener::hears(Tone left, Tone right) {
    auto result = testing::AssertionFailure();
    std::ignore = eventually([&] {
        auto window = buffers_.take();
        while (window.samples.size() < window.rate / windows_per_second * window.channels)
            std::ranges::copy(buffers_.take().samples, std::back_inserter(window.samples));
        result = has_tones(window.samples, window.rate, window.channels, left, right);
        return static_cast<bool>(result);
    });
    return result;
}

} // namespace qn::test

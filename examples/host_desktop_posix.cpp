// Needs no display: it makes up its frames, and prints the input.
#include "host_desktop.h"

#include <atomic>
#include <numeric>
#include <thread>

namespace example {
namespace {

using namespace qn_client;
using namespace std::chrono_literals;

class MadeUpDesktop : public HostDesktop {
public:
    explicit MadeUpDesktop(Host host) : host_(std::move(host)) {}

    void request_keyframe() override { keyframe_wanted_ = true; }

    void apply(const InputEvent& event) override {
        if (const auto* move = std::get_if<InputEvent::MouseMove>(&event.value))
            say("input", "move", move->x, move->y);
        else if (const auto* key = std::get_if<InputEvent::Key>(&event.value))
            say("input", key->down ? "press" : "release", key->hid);
    }

private:
    /// Where a real app hands over what its encoder made.
    void send_frames(std::stop_token stop) {
        for (std::uint64_t sequence = 0; !stop.stop_requested(); std::this_thread::sleep_for(33ms)) {
            if (!host_.has_viewer())
                continue;
            bool keyframe = keyframe_wanted_.exchange(false);
            VideoFrame frame{sequence++, keyframe, VideoCodec::H264, 1920, 1080, {}, Bytes(keyframe ? 200'000 : 20'000),
                             0};
            std::iota(frame.data.begin(), frame.data.end(), sequence);
            if (host_.send_frame(frame))
                say_frame(frame);
            else
                keyframe_wanted_ = true;
        }
    }

    Host host_;
    std::atomic<bool> keyframe_wanted_ = true;
    std::jthread sender_{[this](std::stop_token stop) { send_frames(stop); }};
};

} // namespace

const bool HostDesktop::has_resolutions = false;

std::shared_ptr<HostDesktop> HostDesktop::create(const Host& host) {
    return std::make_shared<MadeUpDesktop>(host);
}

} // namespace example

// Streams the first display, and lets the viewer use the mouse and the keyboard and change the resolution.
#include "host_desktop.h"

namespace example {
namespace {

using namespace qn_client;

constexpr std::uint32_t frames_per_second = 30, bits_per_second = 8'000'000;

class WindowsDesktop : public HostDesktop {
public:
    explicit WindowsDesktop(Host host) : host_(std::move(host)) {}

    void request_keyframe() override { streamer_.request_keyframe(); }
    void apply(const InputEvent& event) override { injector_.inject(event); }
    void viewer_came() override { stream(); }

    void viewer_left() override {
        streamer_.stop();
        windows_restore_resolution(display_);
    }

    void set_resolution(std::uint32_t width, std::uint32_t height) override {
        try {
            if (width == 0 && height == 0)
                windows_restore_resolution(display_);
            else
                windows_set_resolution(display_, width, height);
        } catch (const CoreError& refusal) {
            say("resolution", "failed", refusal.what());
        }
        stream();
    }

private:
    /// The streamer, the injector and the viewer take the display at the size that it has now.
    void stream() {
        streamer_.start(host_, display_, frames_per_second, bits_per_second);
        injector_.set_display(display_);
        host_.set_displays(windows_displays(), display_);
    }

    Host host_;
    const std::uint32_t display_ = windows_displays().at(0).id;
    ScreenStreamer streamer_;
    InputInjector injector_{display_};
};

} // namespace

const bool HostDesktop::has_resolutions = true;

std::shared_ptr<HostDesktop> HostDesktop::create(const Host& host) {
    return std::make_shared<WindowsDesktop>(host);
}

} // namespace example

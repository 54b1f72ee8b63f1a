// Both apps run on one screen. Its left half is a window of the demo, in the role of a program on the host: it shows a
// moving picture and notes the input that it gets. The viewer's panel is on the right, and so shows itself too.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "base/src/channel.h"
#include "examples/demo.h"
#include "testkit/win/png.h"

namespace qn::demo {
namespace {

using testkit::Image;

constexpr auto snapshot_path = "build/demo/viewer.png";
constexpr int poses = 24;

namespace hid {
constexpr int a = 0x04, left_arrow = 0x50, shift = 0xE1;
}

/// Colour bars over a grey ramp, and a ball that goes round.
Image picture(int width, int height, int pose) {
    constexpr std::array<std::uint32_t, 6> bars{0xE8C030, 0x30C0C8, 0x38B848, 0xC040B8, 0xD83830, 0x3048D0};
    double ball_x = width * (0.5 + 0.3 * std::cos(pose * 0.5)), ball_y = height * (0.4 + 0.25 * std::sin(pose * 0.5));
    return Image::painted(width, height, [&](int x, int y) -> std::uint32_t {
        if (auto distance = std::hypot(x - ball_x, y - ball_y); distance < width / 8.0)
            return distance < width / 9.0 ? 0xFFFFFF : 0x101010;
        return y < height * 4 / 5 ? bars[x * bars.size() / width] : 0x010101 * (255 * x / width);
    });
}

struct Likeness {
    double mean_error = 0;  ///< of 255
    double wrong_share = 0; ///< of the pixels

    // Compression blurs the edges, and the pointer is drawn in. A ball in the wrong place spoils far more.
    bool good() const { return mean_error < 8 && wrong_share < 0.01; }
};

/// Empty for a message that is no input.
std::string describe(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CHAR: return fmt::format("typed {}", static_cast<char>(wparam));
    case WM_KEYDOWN: return HIWORD(lparam) & KF_EXTENDED ? fmt::format("extended key {}", wparam) : "";
    case WM_LBUTTONDOWN: return fmt::format("click {} {}", LOWORD(lparam), HIWORD(lparam));
    case WM_MOUSEWHEEL: return fmt::format("vertical wheel {}", GET_WHEEL_DELTA_WPARAM(wparam));
    case WM_MOUSEHWHEEL: return fmt::format("horizontal wheel {}", GET_WHEEL_DELTA_WPARAM(wparam));
    default: return "";
    }
}

/// Repeats `attempt` until it gives true.
void wait_until(std::string_view what, auto attempt) {
    auto deadline = Clock::now() + ChildProcess::patience;
    for (; !attempt(); std::this_thread::sleep_for(10ms))
        if (Clock::now() > deadline)
            throw std::runtime_error(fmt::format("waited in vain until {}", what));
}

RECT panel_of(ChildProcess& viewer) {
    LONG left = 0, top = 0, width = 0, height = 0;
    std::istringstream(viewer.hear("panel")) >> left >> top >> width >> height;
    return {left, top, left + width, top + height};
}

class Desktop {
public:
    explicit Desktop(ChildProcess& viewer) : viewer_(viewer) {}

    void screen() {
        expect_display(width_, height_);
        Image presented;
        double worst_error = 0;
        for (int pose = 0; pose < poses; ++pose) {
            auto source = picture(width_ / 2, height_, pose);
            window_.show(source);
            Likeness likeness;
            wait_until("the viewer showed the host's picture", [&] {
                presented = testkit::read_screen(panel_);
                return (likeness = compare(presented, source)).good();
            });
            worst_error = std::max(worst_error, likeness.mean_error);
        }
        testkit::save_png(presented, snapshot_path);
        show("   {} pictures were presented, with a mean error of at most {:.1f} in 255\n", poses, worst_error);
        show("   the last is in {}\n", snapshot_path);
    }

    void keyboard() {
        viewer_.tell(fmt::format("press {}", hid::shift));
        tap(hid::a + 'h' - 'a');
        viewer_.tell(fmt::format("release {}", hid::shift));
        for (char letter : std::string_view("ola"))
            tap(hid::a + letter - 'a');
        tap(hid::left_arrow);
        for (char letter : std::string_view("Hola"))
            expect(next_input(), fmt::format("typed {}", letter));
        expect(next_input(), fmt::format("extended key {}", VK_LEFT));
    }

    void mouse() {
        constexpr int x = 123, y = 456;
        // When Wine moves the pointer, X may report the old position once more. Clicking again mends only that.
        wait_until("a click came at the right pixel", [&] {
            viewer_.tell(fmt::format("click {} {}", x / (width_ - 1.0), y / (height_ - 1.0)));
            return next_input() == fmt::format("click {} {}", x, y);
        });
        viewer_.tell("scroll 0 40");
        expect(next_input(), "vertical wheel 120");
        viewer_.tell("scroll 40 0");
        expect(next_input(), "horizontal wheel -120");
    }

    void resolution() {
        viewer_.tell("resolutions");
        auto offered = viewer_.hear("resolutions");
        if (!offered.contains("1024x768"))
            throw std::runtime_error("1024x768 is not among the host's resolutions: " + offered);
        viewer_.tell("resolution 1024 768");
        expect_display(1024, 768);
        viewer_.tell("resolution 0 0");
        expect_display(width_, height_);
        show("   {} sizes were offered; the display went to 1024x768 and back\n", std::ranges::count(offered, 'x'));
    }

private:
    /// The screen is letterboxed in the panel, with `source` at its left edge. The bars must be black.
    Likeness compare(const Image& presented, const Image& source) const {
        constexpr int wrong_distance = 80;
        int scale = width_ / presented.width, width = source.width / scale, height = source.height / scale;
        int top = (presented.height - height) / 2;
        Likeness likeness;
        for (int y = 0; y < presented.height; ++y)
            for (int x = 0; x < width; ++x) {
                if (y < top || y >= top + height) {
                    if (presented.at(x, y) != 0)
                        return {255, 1};
                    continue;
                }
                auto expected = source.at(x * scale + scale / 2, (y - top) * scale + scale / 2);
                double distance = testkit::colour_distance(presented.at(x, y), expected);
                likeness.mean_error += distance / (width * height);
                likeness.wrong_share += double(distance > wrong_distance) / (width * height);
            }
        return likeness;
    }

    /// The display has that size, and the viewer has been told so and shows frames of it.
    void expect_display(int width, int height) {
        auto size = fmt::format("{} {}", width, height);
        expect(viewer_.hear("display"), size);
        expect(viewer_.hear("showing"), size);
        wait_until("the screen had its size",
                   [&] { return GetSystemMetrics(SM_CXSCREEN) == width && GetSystemMetrics(SM_CYSCREEN) == height; });
    }

    void tap(int key) {
        viewer_.tell(fmt::format("press {}", key));
        viewer_.tell(fmt::format("release {}", key));
    }

    std::string next_input() { return input_.rx.blocking_recv(ChildProcess::patience).value_or("no input"); }

    ChildProcess& viewer_;
    const RECT panel_ = panel_of(viewer_);
    const int width_ = GetSystemMetrics(SM_CXSCREEN), height_ = GetSystemMetrics(SM_CYSCREEN);
    Channel<std::string> input_ = make_channel<std::string>();
    testkit::Window window_{{0, 0, width_ / 2, height_}, [this](UINT message, WPARAM wparam, LPARAM lparam) {
                                if (auto input = describe(message, wparam, lparam); !input.empty())
                                    input_.tx.post(input);
                            }};
};

} // namespace

// Sockets are slow under Wine, and the screen goes on streaming without a GPU.
const std::size_t file_size = 8 << 20;

void use_desktop(ChildProcess&, ChildProcess& viewer) {
    Desktop desktop(viewer);
    desktop.screen();
    passed("screen");
    desktop.keyboard();
    passed("keyboard");
    desktop.mouse();
    passed("mouse");
    desktop.resolution();
    passed("resolution");
}

} // namespace qn::demo

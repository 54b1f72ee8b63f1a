#include <algorithm>

#include "base/src/utility.h"
#include "client/src/win/display_tools.h"
#include "client/src/win/input.h"
#include "testkit/win/window.h"
#include "tests/support/session/scene.h"

namespace qn::test {
namespace {

namespace hid {
constexpr std::uint16_t h = 0x0B, i = 0x0C, non_us_hash = 0x32, pause = 0x48, left = 0x50, shift = 0xE1;
}

Resolution screen_size() {
    return {static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)),
            static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN))};
}

/// Empty for a message that the tests do not look at.
std::string describe(UINT message, WPARAM wparam, LPARAM lparam) {
    auto at = [&](std::string_view what) { return fmt::format("{} {},{}", what, LOWORD(lparam), HIWORD(lparam)); };
    auto key = [&](std::string_view what) {
        return fmt::format("{} {:02X}{}", what, wparam, HIWORD(lparam) & KF_EXTENDED ? " extended" : "");
    };
    switch (message) {
    case WM_CHAR: return fmt::format("typed {}", static_cast<char>(wparam));
    case WM_KEYDOWN: return key("down");
    case WM_KEYUP: return key("up");
    case WM_LBUTTONDOWN: return at("left down");
    case WM_LBUTTONUP: return at("left up");
    case WM_RBUTTONDOWN: return at("right down");
    case WM_RBUTTONUP: return at("right up");
    case WM_MBUTTONDOWN: return at("middle down");
    case WM_MBUTTONUP: return at("middle up");
    case WM_MOUSEWHEEL: return fmt::format("vertical {}", GET_WHEEL_DELTA_WPARAM(wparam));
    case WM_MOUSEHWHEEL: return fmt::format("horizontal {}", GET_WHEEL_DELTA_WPARAM(wparam));
    default: return "";
    }
}

/// A session whose host's app injects what it hears, and a window over nearly all of that host's screen.
struct RemoteInput : testing::Test {
    RemoteInput() {
        scene.host_app->during(
            "on_input", [app = scene.host_app.get(), injector = injector] { injector->inject(app->input.take()); });
        scene.establish();
    }

    void press(std::uint16_t key, bool down) { scene.viewer->send_input({InputEvent::Key{key, down}}); }

    void tap(std::uint16_t key) {
        press(key, true);
        press(key, false);
    }

    float across(float pixel) const { return pixel / static_cast<float>(display.width - 1); }
    float downwards(float pixel) const { return pixel / static_cast<float>(display.height - 1); }

    void expect(std::initializer_list<std::string_view> messages) {
        for (auto message : messages)
            ASSERT_EQ(seen.take(), message);
    }

    DisplayInfo display = windows_displays().at(0);
    std::shared_ptr<InputInjector> injector = std::make_shared<InputInjector>(display.id);
    Inbox<std::string> seen;
    testkit::Window window{{0, 0, 1200, 700}, [this](UINT message, WPARAM wparam, LPARAM lparam) {
                               if (auto text = describe(message, wparam, lparam); !text.empty())
                                   seen.put(text);
                           }};
    Scene scene;
};

TEST_F(RemoteInput, KeysReachAWindow) {
    press(hid::shift, true);
    tap(hid::h);
    press(hid::shift, false);
    tap(hid::i);
    expect({"down 10", "down 48", "typed H", "up 48", "up 10", "down 49", "typed i", "up 49"});

    tap(hid::non_us_hash);
    tap(hid::left);
    tap(hid::pause);
    expect({"down 25 extended", "up 25 extended", "down 13", "up 13"});
}

// When Wine moves the pointer, X may report the old position once more. The tests of positions therefore repeat
// their input, which does not help a position that is wrong.
TEST_F(RemoteInput, EachButtonClicksAtTheGivenPixel) {
    for (float x = 500;
         auto [button, name] : {std::pair{MouseButton::Left, "left"}, std::pair{MouseButton::Right, "right"},
                                std::pair{MouseButton::Middle, "middle"}}) {
        std::string pressed, released;
        ASSERT_TRUE(eventually([&] {
            for (bool down : {true, false})
                scene.viewer->send_input({InputEvent::MouseButton{button, down, across(x), downwards(345), 1}});
            pressed = seen.take();
            released = seen.take();
            return pressed == fmt::format("{} down {},345", name, x) &&
                   released == fmt::format("{} up {},345", name, x);
        })) << pressed
            << ", " << released;
        ++x;
    }
}

TEST_F(RemoteInput, ThePointerMoves) {
    EXPECT_TRUE(eventually([&] {
        scene.viewer->send_input({InputEvent::MouseMove{across(777), downwards(480)}});
        POINT pointer{};
        return GetCursorPos(&pointer) && pointer.x == 777 && pointer.y == 480;
    }));
}

TEST_F(RemoteInput, BothWheelsTurn) {
    scene.viewer->send_input({InputEvent::Scroll{0, 0.2F}});
    scene.viewer->send_input({InputEvent::Scroll{40, 0.2F}});
    expect({"vertical 1", "horizontal -120"});
}

TEST_F(RemoteInput, NothingIsAppliedToADisplayThatIsGone) {
    injector->set_display(999);
    injector->inject({InputEvent::Key{hid::h, true}});
    injector->set_display(display.id);
    tap(hid::i);
    expect({"down 49", "typed i", "up 49"});
}

TEST(InputInjector, FollowsTheInputToAnotherDesktop) {
    LogCapture log;
    HDESK usual = GetThreadDesktop(GetCurrentThreadId());
    Owned<HDESK__, CloseDesktop> sign_in(CreateDesktopW(L"Winlogon", nullptr, nullptr, 0, GENERIC_ALL, nullptr));
    InputInjector injector(windows_displays().at(0).id);
    ASSERT_TRUE(SwitchDesktop(sign_in.get()));
    OnExit switch_back([&] { SwitchDesktop(usual); });
    std::thread([&] { injector.inject({InputEvent::Scroll{0, 0}}); }).join();
    EXPECT_TRUE(log.wait_for("following the input desktop").contains("Winlogon"));
}

TEST(RemoteResolution, AViewerPicksOneOfTheDisplaysOwnModes) {
    constexpr Resolution wanted{1024, 768};
    auto display = windows_displays().at(0);
    auto saved = screen_size();
    ASSERT_NE(saved, wanted);
    Scene scene;
    scene.host_app->changes_resolution = true;
    scene.start_host();
    scene.host->set_displays({display}, display.id);
    scene.establish();

    auto offered = scene.viewer->remote_resolutions();
    EXPECT_EQ(std::ranges::count(offered, wanted), 1);
    EXPECT_EQ(std::ranges::count(offered, saved), 1);
    scene.viewer->set_resolution(wanted.width, wanted.height);
    auto [width, height] = scene.host_app->wishes.take();
    EXPECT_EQ(windows_set_resolution(display.id, width, height).value(), (DisplayInfo{display.id, "", 1024, 768}));
    EXPECT_EQ(screen_size(), wanted);
    EXPECT_EQ(windows_set_resolution(display.id, width, height).value(), std::nullopt);

    EXPECT_TRUE(windows_restore_resolution(display.id));
    EXPECT_EQ(screen_size(), saved);
}

TEST(DisplayTools, TheOnlyDisplayIsTheMainOneAndNotVirtual) {
    EXPECT_FALSE(windows_make_primary(windows_displays().at(0).id).value());
    EXPECT_EQ(windows_virtual_display(), std::nullopt);
}

} // namespace
} // namespace qn::test

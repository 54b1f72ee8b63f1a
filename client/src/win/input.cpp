#include "client/src/win/input.h"

#include "base/src/utility.h"
#include "client/src/win/desktop.h"
#include "client/src/win/displays.h"
#include "client/src/win/plain/scancodes.h"

namespace qn {

namespace {

using Records = std::vector<INPUT>;

std::optional<win::Area> bounds_of(std::uint32_t display_id) {
    auto rect = win::find_display(display_id);
    if (!rect)
        return std::nullopt;
    return win::Area{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
}

INPUT mouse_record(MOUSEINPUT mouse) {
    return {.type = INPUT_MOUSE, .mi = mouse};
}

INPUT move_record(float x, float y, win::Area display) {
    win::Area virtual_screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                             GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    auto [dx, dy] = win::absolute_position(x, y, display, virtual_screen);
    return mouse_record(
        {.dx = dx, .dy = dy, .dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_VIRTUALDESK | MOUSEEVENTF_ABSOLUTE});
}

DWORD button_flag(MouseButton button, bool down) {
    if (button == MouseButton::Left)
        return down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    if (button == MouseButton::Right)
        return down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    return down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
}

// Windows tells a double click by the timing, so `clicks` is not needed.
Records button_records(const InputEvent::MouseButton& click, win::Area display) {
    return {move_record(click.x, click.y, display), mouse_record({.dwFlags = button_flag(click.button, click.down)})};
}

Records wheel_records(win::WheelSteps steps) {
    Records records;
    auto turn = [&](DWORD wheel, std::int32_t amount) {
        if (amount != 0)
            records.push_back(mouse_record({.mouseData = static_cast<DWORD>(amount), .dwFlags = wheel}));
    };
    turn(MOUSEEVENTF_WHEEL, steps.vertical);
    turn(MOUSEEVENTF_HWHEEL, steps.horizontal);
    return records;
}

// Scan codes leave the meaning of a key to this computer's own layout.
Records key_records(InputEvent::Key key) {
    KEYBDINPUT stroke{};
    if (key.hid == win::hid_pause) {
        stroke.wVk = VK_PAUSE;
    } else if (auto scan = win::scancode_from_hid(key.hid)) {
        stroke.wScan = scan->code;
        stroke.dwFlags = KEYEVENTF_SCANCODE | (scan->extended ? KEYEVENTF_EXTENDEDKEY : 0);
    } else {
        return {};
    }
    if (!key.down)
        stroke.dwFlags |= KEYEVENTF_KEYUP;
    return {{.type = INPUT_KEYBOARD, .ki = stroke}};
}

Records records_for(const InputEvent& event, win::Area display, win::ScrollRemainder& remainder) {
    return std::visit(Overloaded{
                          [&](InputEvent::MouseMove move) { return Records{move_record(move.x, move.y, display)}; },
                          [&](InputEvent::MouseButton click) { return button_records(click, display); },
                          [&](InputEvent::Scroll scroll) { return wheel_records(remainder.add(scroll.dx, scroll.dy)); },
                          [](InputEvent::Key key) { return key_records(key); },
                      },
                      event.value);
}

} // namespace

void InputInjector::inject(InputEvent event) {
    auto state = state_.lock();
    if (win::desktop::follow_input_desktop(false) || !state->bounds)
        state->bounds = bounds_of(state->display_id);
    if (!state->bounds)
        return;
    // In one call, so that no local movement comes between a click and its position.
    if (auto records = records_for(event, *state->bounds, state->scroll_remainder); !records.empty())
        SendInput(static_cast<UINT>(records.size()), records.data(), sizeof(INPUT));
}

void InputInjector::set_display(std::uint32_t display_id) {
    auto state = state_.lock();
    state->display_id = display_id;
    state->bounds = bounds_of(display_id);
}

} // namespace qn

// A borderless window on top of all others, which runs its messages on a thread of its own.
// Any thread may call it.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include <windows.h>

#include "base/src/locked.h"

namespace qn::testkit {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; ///< 0xRRGGBB, row by row from the top

    /// `colour_at(x, y)` gives each pixel.
    static Image painted(int width, int height, auto colour_at) {
        Image image{width, height};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.pixels.push_back(colour_at(x, y));
        return image;
    }

    std::uint32_t at(int x, int y) const { return pixels.at(y * width + x); }
};

/// The largest difference in any of the three channels.
int colour_distance(std::uint32_t first, std::uint32_t second);

/// What the screen shows there, whichever process drew it.
Image read_screen(RECT place);

class Window {
public:
    /// Hears every message, on the window's thread.
    using Listener = std::function<void(UINT message, WPARAM, LPARAM)>;

    /// The window is visible and has the keyboard when this returns.
    explicit Window(RECT place, Listener listener = {});
    Window(const Window&) = delete;
    ~Window();

    HWND handle() const { return handle_; }
    void resize(int width, int height);

    /// Paints the image, and returns when it is on the screen.
    void show(Image image);

    /// What the screen shows where the window is.
    Image on_screen() const;

private:
    static LRESULT CALLBACK receive(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);
    HWND open(RECT place);
    void paint(HWND handle);

    Listener listener_;
    Locked<Image> image_;
    HWND handle_ = nullptr;
    std::thread thread_;
};

} // namespace qn::testkit

#include "testkit/win/window.h"

#include <algorithm>
#include <stdexcept>

#include "base/src/channel.h"

namespace qn::testkit {

namespace {

constexpr auto class_name = L"QuillNestTestWindow";

thread_local Window* window_of_this_thread = nullptr;

BITMAPINFO layout_of(const Image& image) {
    return {{.biSize = sizeof(BITMAPINFOHEADER),
             .biWidth = image.width,
             .biHeight = -image.height,
             .biPlanes = 1,
             .biBitCount = 32}};
}

} // namespace

int colour_distance(std::uint32_t first, std::uint32_t second) {
    auto in_channel = [&](int shift) { return std::abs(int(first >> shift & 255) - int(second >> shift & 255)); };
    return std::max({in_channel(0), in_channel(8), in_channel(16)});
}

Window::Window(RECT place, Listener listener) : listener_(std::move(listener)) {
    auto opened = make_channel<HWND>();
    thread_ = std::thread([this, place, tx = std::move(opened.tx)] {
        HWND handle = open(place);
        tx.post(handle);
        for (MSG message; handle && GetMessageW(&message, nullptr, 0, 0) > 0;) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    });
    handle_ = opened.rx.blocking_recv().value();
    if (!handle_) {
        thread_.join();
        throw std::runtime_error("cannot open a window");
    }
}

Window::~Window() {
    PostMessageW(handle_, WM_CLOSE, 0, 0);
    thread_.join();
}

HWND Window::open(RECT place) {
    window_of_this_thread = this;
    WNDCLASSW window_class{
        .lpfnWndProc = receive, .hCursor = LoadCursorW(nullptr, IDC_ARROW), .lpszClassName = class_name};
    RegisterClassW(&window_class);
    HWND handle =
        CreateWindowExW(WS_EX_TOPMOST, class_name, L"", WS_POPUP | WS_VISIBLE, place.left, place.top,
                        place.right - place.left, place.bottom - place.top, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(handle);
    SetFocus(handle);
    return handle;
}

LRESULT Window::receive(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    auto& window = *window_of_this_thread;
    if (window.listener_)
        window.listener_(message, wparam, lparam);
    switch (message) {
    case WM_PAINT: window.paint(handle); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(handle, message, wparam, lparam);
    }
}

void Window::paint(HWND handle) {
    PAINTSTRUCT painting;
    HDC context = BeginPaint(handle, &painting);
    if (auto image = image_.lock(); !image->pixels.empty()) {
        auto layout = layout_of(*image);
        SetDIBitsToDevice(context, 0, 0, image->width, image->height, 0, 0, 0, image->height, image->pixels.data(),
                          &layout, DIB_RGB_COLORS);
    }
    EndPaint(handle, &painting);
}

void Window::resize(int width, int height) {
    SetWindowPos(handle_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::show(Image image) {
    image_.exchange(std::move(image));
    RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

Image Window::on_screen() const {
    RECT place;
    GetWindowRect(handle_, &place);
    return read_screen(place);
}

Image read_screen(RECT place) {
    Image image{place.right - place.left, place.bottom - place.top};
    image.pixels.resize(image.width * image.height);
    auto layout = layout_of(image);

    HDC screen = GetDC(nullptr), memory = CreateCompatibleDC(screen);
    HBITMAP copy = CreateCompatibleBitmap(screen, image.width, image.height);
    SelectObject(memory, copy);
    BitBlt(memory, 0, 0, image.width, image.height, screen, place.left, place.top, SRCCOPY);
    DeleteDC(memory);
    GetDIBits(screen, copy, 0, image.height, image.pixels.data(), &layout, DIB_RGB_COLORS);
    DeleteObject(copy);
    ReleaseDC(nullptr, screen);

    for (auto& pixel : image.pixels)
        pixel &= 0xFFFFFF;
    return image;
}

} // namespace qn::testkit

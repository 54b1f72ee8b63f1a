#include "client/src/win/capture.h"

#include "base/src/log.h"
#include "client/src/win/cursor.h"

namespace qn::win::capture {

namespace {
constexpr log::Target logger{"qn_client::win::capture"};
constexpr UINT drawable = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
} // namespace

WinResult<CaptureSource> CaptureSource::open(const DisplayRecord& display) {
    auto source = open_duplication(display);
    if (source)
        return source;
    logger.warn("no desktop duplication here; capturing with GDI", log::field("error", source.error()));
    return open_gdi(display);
}

WinResult<CaptureSource> CaptureSource::open_duplication(const DisplayRecord& display) {
    CaptureSource source(display, QN_TRY(d3d::create_device_on_adapter(display.adapter.get())));
    source.copy_texture_ = QN_TRY(source.create_texture(D3D11_BIND_SHADER_RESOURCE, 0));
    source.capture_texture_ = QN_TRY(source.create_texture(drawable, D3D11_RESOURCE_MISC_GDI_COMPATIBLE));
    QN_TRY(source.duplicate_output());
    return source;
}

WinResult<CaptureSource> CaptureSource::open_gdi(const DisplayRecord& display) {
    CaptureSource source(display, QN_TRY(d3d::create_device_on_adapter(nullptr)));
    source.capture_texture_ = QN_TRY(source.create_texture(drawable, 0));
    QN_TRY(source.switch_to_gdi());
    return source;
}

WinResult<d3d::Texture> CaptureSource::create_texture(UINT bind_flags, UINT misc_flags) const {
    return d3d::create_gpu_texture(d3d_, display_.width(), display_.height(), DXGI_FORMAT_B8G8R8A8_UNORM, bind_flags,
                                   misc_flags);
}

WinResult<> CaptureSource::duplicate_output() {
    // Duplication hands out a rotated display's image unrotated: upside down, or in a size that our textures lack.
    if (!display_.output || display_.rotated)
        return failure(DXGI_ERROR_UNSUPPORTED);
    auto output = QN_TRY(display_.output.query<IDXGIOutput1>());
    duplication_ = QN_TRY(obtain<IDXGIOutputDuplication>(&IDXGIOutput1::DuplicateOutput, output, d3d_.device.get()));
    return check_unturned();
}

// Turning a display changes its mode, which ends the duplication; the next one keeps the unturned size and only
// reports the turn, so without this the picture would go on sideways or upside down.
WinResult<> CaptureSource::check_unturned() {
    DXGI_OUTDUPL_DESC description{};
    duplication_->GetDesc(&description);
    if (description.Rotation <= DXGI_MODE_ROTATION_IDENTITY)
        return {};
    drop_duplication();
    return display_changed();
}

WinResult<> CaptureSource::switch_to_gdi() {
    gdi_.emplace(QN_TRY(GdiCapture::create(display_)));
    return {};
}

WinResult<bool> CaptureSource::capture(std::chrono::milliseconds wait) {
    if (!gdi_ && !duplication_)
        QN_TRY(reconnect());
    if (gdi_)
        return gdi_->grab(wait, d3d_, capture_texture_);

    if (!QN_TRY(acquire_frame(wait)))
        return false;
    d3d_.context->CopyResource(capture_texture_.get(), copy_texture_.get());
    draw_cursor();
    return true;
}

bool CaptureSource::can_go_on(const WindowsError& error) const {
    auto code = error.code();
    bool device_lost = code == DXGI_ERROR_DEVICE_REMOVED || code == DXGI_ERROR_DEVICE_RESET || d3d::is_removed(d3d_);
    return !device_lost && !display_changed_ && !(gdi_ && gdi_->moved());
}

WinResult<> CaptureSource::reconnect() {
    auto duplicated = duplicate_output();
    if (!duplicated && duplicated.error().code() == DXGI_ERROR_UNSUPPORTED)
        return switch_to_gdi();
    return duplicated;
}

WinResult<bool> CaptureSource::acquire_frame(std::chrono::milliseconds wait) {
    DXGI_OUTDUPL_FRAME_INFO frame{};
    Com<IDXGIResource> resource;
    auto code = duplication_->AcquireNextFrame(static_cast<UINT>(wait.count()), &frame, resource.put());
    if (code == DXGI_ERROR_WAIT_TIMEOUT)
        return false;
    if (FAILED(code)) {
        auto error = failure(code);
        drop_duplication();
        return error;
    }

    OnExit release([this] { duplication_->ReleaseFrame(); });
    bool only_cursor_changed = frame.LastPresentTime.QuadPart == 0;
    if (!only_cursor_changed && resource) {
        auto image = QN_TRY(resource.query<ID3D11Texture2D>());
        QN_TRY(check_size(image));
        d3d_.context->CopyResource(copy_texture_.get(), image.get());
    }
    return true;
}

// After a change of mode the duplication is made again at the new size, and a copy into a texture of the old one
// would do nothing at all.
WinResult<> CaptureSource::check_size(const d3d::Texture& image) {
    D3D11_TEXTURE2D_DESC description{};
    image->GetDesc(&description);
    if (description.Width == display_.width() && description.Height == display_.height())
        return {};
    return display_changed();
}

std::unexpected<WindowsError> CaptureSource::display_changed() {
    display_changed_ = true;
    return failure(DXGI_ERROR_MODE_CHANGE_IN_PROGRESS);
}

void CaptureSource::draw_cursor() {
    auto cursor = cursor_info(display_.rect);
    if (!cursor)
        return;
    auto surface = capture_texture_.try_query<IDXGISurface1>();
    HDC canvas = nullptr;
    if (surface && SUCCEEDED(surface->GetDC(FALSE, &canvas))) {
        cursor->draw(canvas);
        surface->ReleaseDC(nullptr);
    }
}

} // namespace qn::win::capture

#include "client/src/win/render.h"

#include <algorithm>
#include <mutex>

#include "base/src/log.h"
#include "base/src/utility.h"
#include "client/src/h264.h"
#include "client/src/win/convert.h"
#include "client/src/win/decoder.h"
#include "client/src/win/plain/letterbox.h"
#include "client/src/win/swap_chain_panel.h"

#include <dcomp.h>
#include <dxgi1_3.h>

namespace qn::win {

namespace {

using convert::Converter;
using decoder::Decoder;

constexpr log::Target logger{"qn_client::win::streamer"};

constexpr std::array<float, 4> opaque_black{0, 0, 0, 1};

yuv::Size buffer_size(std::uint32_t width, std::uint32_t height) {
    return {std::max(width, 1u), std::max(height, 1u)};
}

// What the panel shows: a kernel object, which its owner must close.
using Surface = Owned<void, CloseHandle>;

WinResult<Surface> create_surface() {
    HANDLE surface = nullptr;
    QN_CHECK(DCompositionCreateSurfaceHandle(COMPOSITIONOBJECT_ALL_ACCESS, nullptr, &surface));
    if (!surface)
        return failure(E_POINTER);
    return Surface(surface);
}

WinResult<Com<IDXGISwapChain1>> create_swap_chain(const d3d::Device& d3d, HANDLE surface, yuv::Size size) {
    auto device = QN_TRY(d3d.device.query<IDXGIDevice>());
    auto adapter = QN_TRY(obtain<IDXGIAdapter>(&IDXGIDevice::GetAdapter, device));
    auto factory = QN_TRY(obtain<IDXGIFactory2>(&IDXGIAdapter::GetParent, adapter));
    auto media = QN_TRY(factory.query<IDXGIFactoryMedia>());
    DXGI_SWAP_CHAIN_DESC1 description{.Width = size.width,
                                      .Height = size.height,
                                      .Format = DXGI_FORMAT_B8G8R8A8_UNORM,
                                      .SampleDesc = {.Count = 1, .Quality = 0},
                                      .BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                      .BufferCount = 2,
                                      .Scaling = DXGI_SCALING_STRETCH,
                                      .SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL,
                                      .AlphaMode = DXGI_ALPHA_MODE_IGNORE};
    return obtain<IDXGISwapChain1>(&IDXGIFactoryMedia::CreateSwapChainForCompositionSurfaceHandle, media,
                                   d3d.device.get(), surface, &description, nullptr);
}

WinResult<Com<ISwapChainPanelNative2>> native_panel(IUnknown* panel) {
    if (!panel)
        return failure(E_POINTER);
    return Com<IUnknown>::share(panel).query<ISwapChainPanelNative2>();
}

class PanelRenderer final : public VideoRenderer {
public:
    explicit PanelRenderer(d3d::Device d3d) : d3d_(std::move(d3d)) {}

    CoreResult<> attach(std::uint64_t panel, std::uint32_t width, std::uint32_t height) override {
        std::lock_guard lock(mutex_);
        return for_app(attach_to(reinterpret_cast<IUnknown*>(panel), buffer_size(width, height)));
    }

    CoreResult<> resize(std::uint32_t width, std::uint32_t height) override {
        std::lock_guard lock(mutex_);
        auto size = buffer_size(width, height);
        auto resized = resize_to(size);
        if (!resized && d3d::is_removed(d3d_)) {
            panel_size_ = size;
            resized = start_again();
        }
        return for_app(resized);
    }

    bool render(const VideoFrame& frame) override {
        if (frame.codec != VideoCodec::H264)
            return false;
        std::lock_guard lock(mutex_);
        auto shown = decode_and_draw(frame);
        if (!shown) {
            logger.warn("decode failed", log::field("error", shown.error()));
            if (d3d::is_removed(d3d_))
                std::ignore = start_again();
        }
        return shown.has_value();
    }

private:
    struct Frame {
        decoder::Picture picture;
        yuv::Size size; ///< as the host declared it; the decoder's texture is rounded up to whole macroblocks
    };

    static CoreResult<> for_app(const WinResult<>& result) {
        if (!result)
            return std::unexpected(CoreError::from_windows_error(result.error()));
        return {};
    }

    // The panel takes a surface only here, on its UI thread. Every later swap chain is made for that surface, and
    // so appears in the panel without another call to it. Should the new one fail, the next frame makes the old
    // surface a swap chain again.
    WinResult<> attach_to(IUnknown* panel, yuv::Size size) {
        auto native = QN_TRY(native_panel(panel));
        auto surface = QN_TRY(create_surface());
        destroy_swap_chain();
        auto swap_chain = QN_TRY(create_swap_chain(d3d_, surface.get(), size));
        QN_CHECK(native->SetSwapChainHandle(surface.get()));
        surface_ = std::move(surface);
        swap_chain_ = std::move(swap_chain);
        panel_size_ = size;
        converter_.reset();
        return clear_and_present();
    }

    // After a driver reset or update, or a change of graphics card, nothing made on the old device works again.
    // The decoder then needs a keyframe, which the app asks for when this frame fails. The new device is kept even
    // when its swap chain fails, so that one loss makes one device; the next frame tries the swap chain again.
    WinResult<> start_again() {
        auto d3d = QN_TRY(d3d::create_device_on_adapter(nullptr));
        last_frame_.reset();
        converter_.reset();
        decoder_.reset();
        destroy_swap_chain();
        d3d_ = std::move(d3d);
        QN_TRY(show_on_surface());
        return clear_and_present();
    }

    // A surface takes one swap chain at a time, and Direct3D destroys a released one only once the immediate context
    // of its device has had its state cleared and has been flushed, which it asks for before any new swap chain is
    // made. That works on a removed device too.
    void destroy_swap_chain() {
        swap_chain_ = nullptr;
        d3d_.context->ClearState();
        d3d_.context->Flush();
    }

    /// Until `attach`, there is no surface and so nothing to present to.
    WinResult<> show_on_surface() {
        if (surface_ && !swap_chain_)
            swap_chain_ = QN_TRY(create_swap_chain(d3d_, surface_.get(), panel_size_));
        return {};
    }

    WinResult<> resize_to(yuv::Size size) {
        QN_TRY(show_on_surface());
        if (!swap_chain_ || size == panel_size_)
            return {};
        QN_CHECK(swap_chain_->ResizeBuffers(0, size.width, size.height, DXGI_FORMAT_UNKNOWN, 0));
        panel_size_ = size;
        converter_.reset();
        return last_frame_ ? draw_frame() : clear_and_present();
    }

    WinResult<> decode_and_draw(const VideoFrame& frame) {
        if (!decoder_)
            decoder_ = QN_TRY(Decoder::create(d3d_));
        auto time = static_cast<std::int64_t>(frame.capture_us * 10);
        auto picture = QN_TRY(decoder_->decode(h264::join_annexb(frame.parameter_sets, frame.data), time));
        if (!picture)
            return {};
        last_frame_ = {*std::move(picture), {frame.width, frame.height}};
        QN_TRY(show_on_surface());
        return swap_chain_ ? draw_frame() : WinResult<>();
    }

    WinResult<> draw_frame() {
        const auto& [picture, size] = *last_frame_;
        auto texture_size = convert::size_of(picture.texture);
        if (!converter_ || !converter_->made_for(texture_size, panel_size_))
            converter_.emplace(d3d_, texture_size, panel_size_, /*to_nv12=*/false);
        auto visible =
            yuv::whole({std::min(texture_size.width, size.width), std::min(texture_size.height, size.height)});
        auto target = QN_TRY(back_buffer());
        QN_TRY(converter_->convert(picture.texture, picture.index, visible, target, letterbox(size, panel_size_)));
        return present();
    }

    WinResult<> clear_and_present() {
        if (!swap_chain_)
            return {};
        auto target = QN_TRY(back_buffer());
        auto view = QN_TRY(
            obtain<ID3D11RenderTargetView>(&ID3D11Device::CreateRenderTargetView, d3d_.device, target.get(), nullptr));
        d3d_.context->ClearRenderTargetView(view.get(), opaque_black.data());
        return present();
    }

    WinResult<d3d::Texture> back_buffer() {
        return obtain<ID3D11Texture2D>(&IDXGISwapChain1::GetBuffer, swap_chain_, 0);
    }
    WinResult<> present() { return check(swap_chain_->Present(0, 0)); }

    std::mutex mutex_;
    d3d::Device d3d_;
    Surface surface_; ///< shown by the app's panel since `attach`
    Com<IDXGISwapChain1> swap_chain_;
    yuv::Size panel_size_{};
    std::optional<Decoder> decoder_;
    std::optional<Converter> converter_;
    std::optional<Frame> last_frame_; ///< kept for drawing again at another size
};

} // namespace

} // namespace qn::win

namespace qn {

CoreResult<std::shared_ptr<VideoRenderer>> VideoRenderer::create() {
    auto d3d = win::d3d::create_device_on_adapter(nullptr);
    if (!d3d)
        return std::unexpected(CoreError::from_windows_error(d3d.error()));
    return std::make_shared<win::PanelRenderer>(*std::move(d3d));
}

} // namespace qn

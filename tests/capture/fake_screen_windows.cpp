#include "tests/capture/fake_screen.h"

#include <thread>

#include "base/src/wide.h"

namespace qn::test {

namespace {

using namespace win;

class ScriptedDuplication : public testkit::Fake<IDXGIOutputDuplication> {
public:
    ScriptedDuplication(Locked<DuplicationScript>& script, d3d::Device d3d) : script_(script), d3d_(std::move(d3d)) {}

    ~ScriptedDuplication() override { script_.lock()->live = false; }

    HRESULT AcquireNextFrame(UINT wait_ms, DXGI_OUTDUPL_FRAME_INFO* info, IDXGIResource** resource) override {
        if (held_)
            return DXGI_ERROR_INVALID_CALL;
        auto frame = next_frame(wait_ms);
        if (auto* code = std::get_if<HRESULT>(&frame))
            return *code;
        // When only the cursor moved, the image is not to be trusted.
        auto* colour = std::get_if<DuplicationScript::Colour>(&frame);
        info->LastPresentTime.QuadPart = colour != nullptr;
        held_ = d3d::create_gpu_texture(d3d_, width_, height_, DXGI_FORMAT_B8G8R8A8_UNORM).value();
        paint(colour ? colour->rgb : rubbish);
        *resource = held_.try_query<IDXGIResource>().detach();
        return S_OK;
    }

    HRESULT ReleaseFrame() override {
        EXPECT_TRUE(held_);
        paint(rubbish);
        held_ = nullptr;
        return S_OK;
    }

    void GetDesc(DXGI_OUTDUPL_DESC* description) override {
        auto script = script_.lock();
        *description = {
            .ModeDesc = {.Width = script->width, .Height = script->height, .Format = DXGI_FORMAT_B8G8R8A8_UNORM},
            .Rotation = script->rotation};
    }
    HRESULT GetFrameDirtyRects(UINT, RECT*, UINT*) override { return E_NOTIMPL; }
    HRESULT GetFrameMoveRects(UINT, DXGI_OUTDUPL_MOVE_RECT*, UINT*) override { return E_NOTIMPL; }
    HRESULT GetFramePointerShape(UINT, void*, UINT*, DXGI_OUTDUPL_POINTER_SHAPE_INFO*) override { return E_NOTIMPL; }
    HRESULT MapDesktopSurface(DXGI_MAPPED_RECT*) override { return E_NOTIMPL; }
    HRESULT UnMapDesktopSurface() override { return E_NOTIMPL; }
    HRESULT SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT GetParent(REFIID, void**) override { return E_NOTIMPL; }

private:
    static constexpr std::uint32_t rubbish = 0x123456;
    static constexpr auto frame_poll = 1ms;

    using Frame = decltype(DuplicationScript::frames)::value_type;

    /// Waits for a frame as long as it is told, and gives up with the time-out. An error comes at once.
    Frame next_frame(UINT wait_ms) {
        script_.lock()->waits_ms.push_back(wait_ms);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        for (;; std::this_thread::sleep_for(frame_poll)) {
            if (auto frame = take_frame(); frame || std::chrono::steady_clock::now() >= deadline)
                return frame.value_or(DXGI_ERROR_WAIT_TIMEOUT);
        }
    }

    std::optional<Frame> take_frame() {
        auto script = script_.lock();
        width_ = script->width;
        height_ = script->height;
        if (script->frames.empty())
            return std::nullopt;
        auto frame = script->frames.front();
        script->frames.pop_front();
        return frame;
    }

    void paint(std::uint32_t rgb) {
        std::vector pixels(width_ * height_, rgb);
        d3d_.context->UpdateSubresource(held_.get(), 0, nullptr, pixels.data(), width_ * 4, 0);
    }

    Locked<DuplicationScript>& script_;
    d3d::Device d3d_;
    std::uint32_t width_ = 0, height_ = 0;
    d3d::Texture held_;
};

DisplayRecord first_display() {
    return list_displays().value().at(0);
}

HICON white_square() {
    std::vector<std::uint32_t> white(16 * 16, 0xFFFFFFFF), opaque(16);
    Owned<HBITMAP__, DeleteObject> colour(CreateBitmap(16, 16, 1, 32, white.data())),
        mask(CreateBitmap(16, 16, 1, 1, opaque.data()));
    ICONINFO icon{.fIcon = FALSE, .xHotspot = 3, .yHotspot = 5, .hbmMask = mask.get(), .hbmColor = colour.get()};
    return CreateIconIndirect(&icon);
}

} // namespace

FakeDisplays::FakeDisplays(Adapters adapters)
    : real_(first_display()),
      adapters_(std::move(adapters)),
      enumerate_adapters_(obtain<IDXGIFactory1>(CreateDXGIFactory1).value().get(),
                          [this](auto* factory, UINT index, auto** found) {
                              if (index >= adapters_.size())
                                  return DXGI_ERROR_NOT_FOUND;
                              adapter_ = index;
                              return enumerate_adapters_.original(factory, 0, found);
                          }),
      enumerate_outputs_(real_.adapter.get(),
                         [this](auto* adapter, UINT index, auto** found) {
                             if (index >= adapters_[adapter_].size())
                                 return DXGI_ERROR_NOT_FOUND;
                             output_ = index;
                             return enumerate_outputs_.original(adapter, 0, found);
                         }),
      describe_(real_.output.get(), [this](auto*, auto* description) {
          *description = adapters_[adapter_][output_];
          return description_answer;
      }) {}

FakeDuplication::FakeDuplication(std::uint32_t width, std::uint32_t height)
    : script(DuplicationScript{.width = width, .height = height}),
      duplicate_(first_display().output.try_query<IDXGIOutput1>().get(),
                 [this](auto*, IUnknown* device, auto** duplication) {
                     auto held = script.lock();
                     if (FAILED(held->refusal))
                         return held->refusal;
                     if (std::exchange(held->live, true))
                         return E_INVALIDARG;
                     held->made_on.push_back(desktop_of_this_thread());
                     d3d::Device d3d{Com<IUnknown>::share(device).try_query<ID3D11Device>()};
                     d3d.device->GetImmediateContext(d3d.context.put());
                     *duplication = new ScriptedDuplication(script, d3d);
                     return S_OK;
                 }) {}

FakeCursor::FakeCursor()
    : image_(white_square()), info_([this](CURSORINFO* info) {
          *info = {info->cbSize, showing ? DWORD{CURSOR_SHOWING} : 0, image_.get(), position};
          return info->cbSize == sizeof *info;
      }) {}

SignInScreen::SignInScreen() : desktop_(CreateDesktopW(L"Winlogon", nullptr, nullptr, 0, GENERIC_ALL, nullptr)) {
    EXPECT_TRUE(SwitchDesktop(desktop_.get()));
}

SignInScreen::~SignInScreen() {
    Owned<HDESK__, CloseDesktop> user(OpenDesktopW(L"Default", 0, FALSE, GENERIC_ALL));
    EXPECT_TRUE(SwitchDesktop(user.get()));
}

std::string desktop_of_this_thread() {
    wchar_t name[64]{};
    GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name, sizeof name, nullptr);
    return narrow(name);
}

} // namespace qn::test

#include "testkit/win/shims.h"

#include <atomic>
#include <stdexcept>

#include <d3d11.h>
#include <dxgi1_2.h>

#include "client/src/win/com.h"
#include "testkit/win/composition.h"
#include "testkit/win/patch.h"

namespace qn::testkit {

namespace {

win::Com<ID3D11VideoDevice> any_video_device() {
    win::Com<ID3D11Device> device;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_VIDEO_SUPPORT, nullptr,
                                 0, D3D11_SDK_VERSION, device.put(), nullptr, nullptr)))
        throw std::runtime_error("no Direct3D device");
    return device.try_query<ID3D11VideoDevice>();
}

win::Com<IDXGIFactory2> any_factory() {
    win::Com<IDXGIFactory2> factory;
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(factory.put()))))
        throw std::runtime_error("no DXGI factory");
    return factory;
}

} // namespace

void hide_video_processor() {
    static Patch<&ID3D11VideoDevice::CreateVideoProcessorEnumerator> patch(any_video_device().get(),
                                                                           [](auto...) { return E_NOTIMPL; });
}

void compose_into(HWND window) {
    static std::atomic<HWND> target;
    target = window;
    static Patch<&IDXGIFactory2::CreateSwapChainForComposition> patch(
        any_factory().get(), [](auto* factory, auto* device, auto* description, auto* output, auto** swap_chain) {
            if (!description || !suits_composition(*description))
                return DXGI_ERROR_INVALID_CALL;
            return factory->CreateSwapChainForHwnd(device, target, description, nullptr, output, swap_chain);
        });
    compose_surfaces_into(window);
}

} // namespace qn::testkit
